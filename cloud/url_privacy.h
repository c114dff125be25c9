// Request URLs of the account calls carry passwords in their query string.
// These helpers let the accessors and the reply cache keep such URLs out of
// cache files, logs and trace texts.
#pragma once

#include <string>

namespace orvia {

// True when the query of `url` has a "password" or "newpassword" parameter.
bool url_carries_password(const std::string& url);

// `url` with the values of its "password" and "newpassword" parameters
// emptied (the names stay), fit for a log line or an error text.
std::string url_without_passwords(const std::string& url);

}  // namespace orvia
