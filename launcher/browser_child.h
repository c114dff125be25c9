// The browser child of a tab: the program "Tarvin.exe" of the launcher's
// own folder, started with an argument vector (the account JSON as its one
// argument), and ended by force when it cannot be closed with a message.
// GUI thread only (one owner per child).
#pragma once

#include <optional>
#include <string>

#include "platform/process_control.h"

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
  long pid() const { return process_ ? process_->pid() : 0; }
  bool started() const { return process_.has_value(); }
  // Ends the process (the designed TerminateProcess): asked to end, then
  // killed after a short grace. The handle taken at the start makes sure it
  // is this process and no later one with a reused id. False when there
  // was none or it could not be ended.
  bool terminate();

 private:
  std::optional<platform::process_handle> process_;
};

// The browser program's file in the launcher's folder.
std::string browser_program_path(const std::string& folder);

}  // namespace kestin
