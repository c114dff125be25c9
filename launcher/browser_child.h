// The browser child of a tab: the program "Tarvin.exe" of the launcher's
// own folder, started as a child of the launcher with an argument vector
// (the account JSON as its one argument), watched until it ends, reaped
// (which tells how it ended), and ended by force when it cannot be closed
// with a message.
//
// The child's stderr comes through a pipe: what it writes is passed on to
// the launcher's own stderr through the launcher's stderr_relay (never
// waiting for it), and its last line that starts with "Tarvin: " (where the
// browser says why its start failed) is kept as its last words.
//
// A child whose object goes while it still runs is no longer watched and
// stays unreaped until the launcher ends: the owner keeps the object until
// ended() (the launcher keeps those of closed tabs).
// GUI thread only (one owner per child).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/process_control.h"

namespace kestin {

class stderr_relay;

class browser_child {
 public:
  browser_child();
  ~browser_child();
  browser_child(browser_child&&) noexcept;
  browser_child& operator=(browser_child&&) noexcept;

  // Starts the browser program of `folder` with `account_text`; false (and
  // errno set) when it could not be started. Its stderr goes to `relay`
  // (borrowed until this object goes; null: dropped). `on_end` runs once,
  // on the GUI thread, with the process id, when the started process has
  // ended and has been reaped; it may destroy this object.
  bool start(const std::string& folder, const std::wstring& account_text, stderr_relay* relay,
             std::function<void(long pid)> on_end);
  // The started process, 0 before a start.
  long pid() const;
  bool started() const;
  // True once the started process has ended (false before a start).
  bool ended() const;
  // How it ended, once it has ended and been reaped.
  std::optional<platform::process_end> end() const;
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
