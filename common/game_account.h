// One game account of the assistant.
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE game_account : conf_utls<game_account>, conf_base {
  std::wstring isp;
  std::wstring game;
  std::wstring service;
  std::wstring username;
  std::wstring nickname;
  std::wstring password;

  // The text with the password as held: for files, never for logs.
  std::string to_string() const override;
};

std::ostream& write_game_account(std::ostream& out, const game_account& account);
std::ostream& write_game_account(const game_account& account, std::ostream& out);

// The text to put in a log: the same as to_string() with an empty password.
std::string to_log_string(const game_account& account);

// isp, game, service, username, nickname, password: all required texts.
void read_game_account(const json::value& root, game_account& account);

}  // namespace orvia
