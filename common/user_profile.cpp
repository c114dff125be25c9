/*
 * Writes a user record as text through conf_text_writer and fills one from a parsed JSON value
 * through conf_text_reader, using the same five keys both ways. The spare_flag and spare_value
 * fields take no part in either direction.
 */
#include "common/user_profile.h"

#include <sstream>

#include "common/conf_json_text.h"

namespace orvia {

std::string user_profile::to_string() const {
  std::stringstream text;
  write_user_profile(text, *this);
  return text.str();
}

std::ostream& write_user_profile(std::ostream& out, const user_profile& profile) {
  return conf_text_writer(out)
      .number("id", profile.id)
      .text("username", profile.username)
      .text("email", profile.email)
      .text("create", profile.create)
      .text("password", profile.password)
      .end();
}

std::ostream& write_user_profile(const user_profile& profile, std::ostream& out) {
  return write_user_profile(out, profile);
}

std::string to_log_string(const user_profile& profile) {
  // The password is blanked on a copy, so the caller's profile keeps its own.
  user_profile shown = profile;
  shown.password.clear();
  return shown.to_string();
}

void read_user_profile(const json::value& root, user_profile& profile) {
  conf_text_reader in(root);
  // The id may arrive as a number or as numeric text.
  in.number_or_text("id", profile.id, in.optional);
  in.text("username", profile.username, in.optional);
  in.text("email", profile.email, in.optional);
  in.text("create", profile.create, in.optional);
  in.text("password", profile.password, in.optional);
}

}  // namespace orvia
