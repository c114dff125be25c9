// The user (process-context key "user_profile"; current_user.json and the
// profile files of both product lines).
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE user_profile : conf_utls<user_profile>, conf_base {
  bool spare_flag = false;  // carried by copies and the inter-process archive
  int id = 0;               // every creator sets it; 1000 is the anonymous user
  std::wstring username;
  std::wstring password;  // once logged in, in the cipher's text form
  std::wstring email;
  std::wstring create;  // creation time, as text
  int spare_value = 0;  // carried like spare_flag

  // The text with the password as held: for files, never for logs.
  std::string to_string() const override;
};

std::ostream& write_user_profile(std::ostream& out, const user_profile& profile);
std::ostream& write_user_profile(const user_profile& profile, std::ostream& out);

// The text to put in a log: the same as to_string() with an empty password.
std::string to_log_string(const user_profile& profile);

// id (optional, a number or a numeric text), username, email, create,
// password (optional texts).
void read_user_profile(const json::value& root, user_profile& profile);

}  // namespace orvia
