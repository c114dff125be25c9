// The browser child of a tab: the program "Tarvin.exe" of the launcher's
// own folder, started with an argument vector (the account JSON as its one
// argument), watched until it ends, and ended by force when it cannot be
// closed with a message.
//
// The child's stderr comes through a pipe: what it writes is passed on to
// the launcher's own stderr, and its last line that starts with "Tarvin: "
// (where the browser says why its start failed) is kept as its last words.
// GUI thread only (one owner per child).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestin {

class browser_child {
 public:
  browser_child();
  ~browser_child();
  browser_child(browser_child&&) noexcept;
  browser_child& operator=(browser_child&&) noexcept;

  // Starts the browser program of `folder` with `account_text`; false (and
  // errno set) when it could not be started. `on_end` runs once, on the GUI
  // thread, with the process id, when the started process has ended (also
  // when it ended before it could be watched); it may destroy this object.
  bool start(const std::string& folder, const std::wstring& account_text, std::function<void(long pid)> on_end);
  // The started process, 0 before a start.
  long pid() const;
  bool started() const;
  // True once the started process has ended (false before a start).
  bool ended() const;
  // The browser's last "Tarvin: " line on stderr, without that prefix and
  // at most 300 characters; "" when it said nothing of the kind.
  std::string last_words();
  // Ends the process (the designed TerminateProcess): asked to end, then
  // killed after a short grace. The handle taken at the start makes sure it
  // is this process and no later one with a reused id. False when there
  // was none or it could not be ended.
  bool terminate();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The browser program's file in the launcher's folder.
std::string browser_program_path(const std::string& folder);

}  // namespace kestin
