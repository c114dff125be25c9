// Query parameters of the cloud service's requests. The service addresses
// end in a query string already ("/svc.php?__echo=json"), so each parameter
// is "&" + name + "=" + value. Every value goes through url_encode, so a
// value holding "&", "=", "#" or spaces cannot change the request.
#pragma once

#include <string>

namespace orvia {
namespace nimbra {

// "&fun=" + the encoded function name.
std::string fun_param(const std::string& function);
// "&name=" + the value's UTF-8 bytes, encoded.
std::string url_param(const std::string& name, const std::wstring& value);
// "&name=" + the decimal digits (and minus sign), encoded.
std::string url_param(const std::string& name, int value);
// "&name=" + the bytes as given, encoded.
std::string url_param(const std::string& name, const std::string& value);

}  // namespace nimbra
}  // namespace orvia
