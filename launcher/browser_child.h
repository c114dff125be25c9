// The browser child of a tab: the program "Tarvin.exe" of the launcher's
// own folder, started with an argument vector (the account JSON as its one
// argument), and ended by force when it cannot be closed with a message.
// GUI thread only (one owner per child).
#pragma once

#include <string>

#include "platform/process.h"

namespace kestin {

class browser_child {
 public:
  browser_child() = default;
  browser_child(browser_child&&) = default;
  browser_child& operator=(browser_child&&) = default;

  // Starts the browser program of `folder` with `account_text`; false (and
  // errno set) when it could not be started.
  bool start(const std::string& folder, const std::wstring& account_text);
  // The started process, 0 before a start.
  long pid() const { return process_.pid(); }
  bool started() const { return process_.pid() > 0; }
  // Ends the process at once (the designed TerminateProcess). The handle
  // taken at the start makes sure it is this process and no later one with
  // a reused id. False when there was none or it had already ended.
  bool terminate();

 private:
  platform::process_handle process_;
};

// The browser program's file in the launcher's folder.
std::string browser_program_path(const std::string& folder);

}  // namespace kestin
