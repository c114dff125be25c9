/*
 * Checks a new-tab request and turns it into the caption, command-line text and key of a tab. The
 * request is split at "@", its account JSON parsed and its length tested before any field is
 * filled. Both public readers build their keys through key_of, so the results can be compared.
 */
#include "launcher/new_item_request.h"

#include <vector>

#include "bus/base64.h"
#include "common/conf_loader.h"
#include "common/game_account.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "launcher/launcher_defs.h"
#include "platform/text.h"

namespace kestin {

bool fits_command_line(const std::wstring& account_text) {
  const std::wstring line = std::wstring(browser_program) + L" " + account_text;
  // Counted in UTF-16 units, where a character above U+FFFF takes two. "Tarvin.exe " takes 11 of
  // the 2047, leaving 2036 for the account.
  return platform::wide_to_utf16(line).size() <= static_cast<std::size_t>(child_command_line_units);
}

namespace {
std::wstring key_of(const orvia::game_account& account) {
  // A unit separator, which none of the four holds.
  const wchar_t gap = L'\x1F';
  // Without the gap, "ab" + "c" and "a" + "bc" would give the same key.
  return account.isp + gap + account.game + gap + account.service + gap + account.username;
}
}  // namespace

std::wstring account_key_of(const std::wstring& account_text) {
  orvia::game_account account;
  try {
    orvia::load_conf(platform::wide_to_utf8(account_text), L"account", account, orvia::read_game_account);
  } catch (const orvia::orvia_err&) {
    // Cannot be mistaken for a key: even four empty fields leave three separators.
    return std::wstring();
  }
  return key_of(account);
}

std::optional<new_item_request> read_new_item_request(const std::wstring& text, std::string* why) {
  const auto refuse = [why](const std::string& reason) -> std::optional<new_item_request> {
    // Written on refusal only; a successful read leaves the caller's string as it was.
    if (why) *why = reason;
    return std::nullopt;
  };
  std::vector<std::string> pieces;
  orvia::split_string(platform::wide_to_utf8(text), "@", pieces);
  if (pieces.empty() || pieces[0] != "OPEN_NEW_ITEM") return refuse("not a new-tab request");
  if (pieces.size() < 2) return refuse("new-tab request without an account");
  orvia::game_account account;
  try {
    orvia::load_conf(pieces[1], L"OPEN_NEW_ITEM", account, orvia::read_game_account);
  } catch (const orvia::orvia_err& e) {
    return refuse("new-tab account not read: " + platform::wide_to_utf8(e.msg()));
  }
  new_item_request request;
  request.account_text = platform::utf8_to_wide(pieces[1]);
  if (!fits_command_line(request.account_text)) return refuse("new-tab account longer than the command line");
  request.caption = platform::utf8_to_wide(orvia::base64_decode(platform::wide_to_utf8(account.nickname)));
  request.account_key = key_of(account);
  return request;
}

}  // namespace kestin
