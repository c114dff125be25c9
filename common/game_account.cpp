/*
 * Writes a game account as text and fills one from parsed JSON, with the same six names in both
 * directions. to_string and write_game_account give out the password as held, while to_log_string
 * goes through the same writer with the password blanked.
 */
#include "common/game_account.h"

#include <sstream>

#include "common/conf_json_text.h"

namespace orvia {

std::string game_account::to_string() const {
  std::stringstream text;
  write_game_account(text, *this);
  return text.str();
}

std::ostream& write_game_account(std::ostream& out, const game_account& account) {
  return conf_text_writer(out)
      .text("isp", account.isp)
      .text("game", account.game)
      .text("service", account.service)
      .text("username", account.username)
      .text("nickname", account.nickname)
      .text("password", account.password)
      .end();
}

std::ostream& write_game_account(const game_account& account, std::ostream& out) {
  return write_game_account(out, account);
}

std::string to_log_string(const game_account& account) {
  // Blanking a copy leaves the caller's password in place, and reusing to_string means there is no
  // second field list to keep in step.
  game_account shown = account;
  shown.password.clear();
  return shown.to_string();
}

void read_game_account(const json::value& root, game_account& account) {
  conf_text_reader in(root);
  in.text("isp", account.isp, in.required);
  in.text("game", account.game, in.required);
  in.text("service", account.service, in.required);
  in.text("username", account.username, in.required);
  in.text("nickname", account.nickname, in.required);
  in.text("password", account.password, in.required);
}

}  // namespace orvia
