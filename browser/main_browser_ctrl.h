// The page controller of the account manager (game "main"): shows the local
// page views/main/qq_account/index.html of the install tree and, on that
// page only, offers four commands; it sets no web folders and runs no
// proxy. Every command answers through the page's js_callback.
//
//   list_accounts ()      "true", the stored accounts as a JSON array
//                         (passwords enciphered as stored), or "[]"
//   del_account (qq)      "true", the qq
//   add_account (json)    "true", the text
//   open_account (qq)     asks the launcher for a new tab (WM_COPYDATA code 0,
//                         "OPEN_NEW_ITEM@" + the account JSON, password
//                         empty), "true"
//
// A refused command answers "false" and why, changing nothing: "qq" (the
// qq is not 1 to 20 digits, the only numbers an account can be opened
// with), "not_account" (add_account's text is no account object),
// "not_saved" (the accounts file could not be written), "damaged"
// (open_account: the accounts file was found damaged), "arguments"
// (fewer arguments than it reads). A command that finds the accounts file
// damaged (it is then set aside) also calls js_callback("accounts_damaged",
// "true", the kept file's path), once: the file is gone from its place.
// Thread-safety: GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "browser/browser_ctrl.h"
#include "common/game_account.h"

namespace orvia {

class account_list;

class main_browser_ctrl : public browser_ctrl {
 public:
  void start() override {}
  void stop() override {}
  void on_document_complete(cube_ui::cube_ie* browser, VARIANT* url) override;
  std::wstring start_url() override;
  void bind_events() override;

  void cmd_list_accounts(std::vector<std::wstring>* args);
  void cmd_del_account(std::vector<std::wstring>* args);
  void cmd_add_account(std::vector<std::wstring>* args);
  void cmd_open_account(std::vector<std::wstring>* args);

  // The account a new tab opens for `qq` with the stored `nickname`.
  static game_account open_request_account(const std::wstring& qq, const std::wstring& nickname);
  // Whether `qq` may name an account: 1 to 20 ASCII digits.
  static bool valid_qq(const std::wstring& qq);

 private:
  // The kept file of a damaged accounts file `list` found ("" when whole),
  // and the page told of it (nothing for "").
  static std::wstring damage_of(const account_list& list);
  void tell_damage(const std::wstring& kept);
  // The answer of a command that changed the accounts file: "true" and
  // `data`, or "false" and "not_saved"; then the word on its damage.
  void answer_change(const wchar_t* command, bool saved, const std::wstring& data, const std::wstring& damage);
};

// A file URL of a local path: "file://" and the path's UTF-8 bytes with
// everything outside letters, digits, "/", "-", "_", "." and "~"
// percent-encoded.
std::wstring file_url(const std::string& path);

}  // namespace orvia
