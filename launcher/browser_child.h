// The browser child of a tab: the program "Tarvin.exe" of the launcher's
// own folder, started with an argument vector (the account JSON as its one
// argument), and ended by force when it cannot be closed with a message.
// GUI thread only (one owner per child).
#pragma once

#include <string>

namespace kestin {

class browser_child {
 public:
  browser_child() = default;
  ~browser_child();
  browser_child(browser_child&& other) noexcept;
  browser_child& operator=(browser_child&& other) noexcept;
  browser_child(const browser_child&) = delete;
  browser_child& operator=(const browser_child&) = delete;

  // Starts the browser program of `folder` with `account_text`; false (and
  // errno set) when it could not be started.
  bool start(const std::string& folder, const std::wstring& account_text);
  // The started process, 0 before a start.
  long pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // Ends the process at once (the designed TerminateProcess). The handle
  // taken at the start makes sure it is this process and no later one with
  // a reused id. False when there was none or it had already ended.
  bool terminate();

 private:
  void release();
  long pid_ = 0;
  int pidfd_ = -1;
};

// The browser program's file in the launcher's folder.
std::string browser_program_path(const std::string& folder);

}  // namespace kestin
