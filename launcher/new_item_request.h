// The launcher's reading of a WM_COPYDATA text that is not a reminder: a
// child's request for a new tab, "OPEN_NEW_ITEM@" followed by the account
// JSON of the new tab (nickname in base64 of its UTF-8 bytes).
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>

namespace kestin {

struct new_item_request {
  std::wstring caption;       // the decoded nickname
  std::wstring account_text;  // the JSON as sent, for the child's command line
  std::wstring account_key;   // account_key_of the JSON
};

// What names one account whatever its nickname: isp, game, service and
// username of the account JSON, joined; "" when the JSON cannot be read.
std::wstring account_key_of(const std::wstring& account_text);

// The request in `text`, or nothing: when the text is no "OPEN_NEW_ITEM"
// request, when its account JSON cannot be read (all six keys must be
// texts), or when the child's command line would not fit its 2047 units.
// `why` (when given) says what was wrong.
std::optional<new_item_request> read_new_item_request(const std::wstring& text, std::string* why = nullptr);

// Whether "Tarvin.exe " + `account_text` fits the designed command line.
bool fits_command_line(const std::wstring& account_text);

}  // namespace kestin
