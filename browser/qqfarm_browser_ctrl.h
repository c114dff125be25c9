// The page controller of a farm-game window (game "qqfarm"): opens the game
// operator's login page (setting "login_page_url") through the browser's own
// proxy and per-account web folders, and when exactly that page has loaded,
// offers it five commands and loads the maker's wrapper script into it
// (setting "wrapper_script_url"). Every command answers through the page's
// js_callback (command, "true" or "false", data).
//
//   get_farms (qq)              the owner's plots (farm_query)
//   get_friends ()              every friend seen
//   get_account ()              this window's stored account, password in
//                               clear: only while the document still is the
//                               login page; "false" when it is not stored
//   update_account (qq, pwd)    only for this window's own qq, only when
//                               stored; else "false", nothing changed
//   get_will_ripe (text, platform)  friends' plots about to ripen
//
// A command given fewer arguments than it reads answers "false".
// Thread-safety: GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "browser/browser_ctrl.h"

namespace orvia {

class qqfarm_browser_ctrl : public browser_ctrl {
 public:
  // The per-account web folders of the environment's account.
  qqfarm_browser_ctrl();
  // With the folders given (tests).
  explicit qqfarm_browser_ctrl(ie_folder_paths folders);

  void stop() override;
  void on_document_complete(cube_ui::cube_ie* browser, VARIANT* url) override;
  void start_catch() override;
  std::wstring start_url() override;
  void bind_events() override;

  void cmd_get_farms(std::vector<std::wstring>* args);
  void cmd_get_friends(std::vector<std::wstring>* args);
  void cmd_get_account(std::vector<std::wstring>* args);
  void cmd_update_account(std::vector<std::wstring>* args);
  void cmd_get_will_ripe(std::vector<std::wstring>* args);

  // The setting "login_page_url", the start page.
  static std::wstring login_page_url();
  // The script that loads the wrapper script into the page.
  static std::wstring wrapper_injection_script(const std::wstring& script_url);

 private:
  bool on_login_page() const;
};

// The folders the registry answers for the environment's account.
ie_folder_paths account_ie_folders();

}  // namespace orvia
