// A second process for the window-message tests and bench. It owns one
// window and runs its messages while it reads commands from stdin, one per
// line, answering each on stdout:
//   create TITLE            -> "hwnd <handle>"   (a window with that title)
//   destroy                 -> "destroyed"
//   find TITLE              -> "found <handle>"
//   send HWND MSG W L       -> "result <r>" ("result 0 errno <e>")
//   post HWND MSG W L       -> "posted 1" ("posted 0 errno <e>")
//   copy HWND CODE HEX      -> "result <r>"     (WM_COPYDATA of those bytes)
//   quit                    -> ends
// Its window answers (see handle below):
//   peer_echo (W, L)        -> W + L
//   peer_call_back (W, L)   -> sends peer_echo (L, 1) to window W, returns that + 1000
//   peer_sleep (W)          -> sleeps W milliseconds (a hung window), returns 999
//   peer_posted, and any posted message -> prints "got <msg> <W> <L> from <pid>"
//   WM_COPYDATA             -> prints "copy <code> <bytes_text> from <pid>", returns the byte count
//   WM_COMMAND IDCANCEL     -> ends the message loop (exit code 2)
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/platform/winmsg/winmsg_test_kit.h"

using namespace platform;

namespace {

HWND own_window = 0;
bool quitting = false;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case winmsg_test::peer_echo:
      return static_cast<LRESULT>(wparam) + lparam;
    case winmsg_test::peer_sleep:
      ::usleep(static_cast<useconds_t>(wparam) * 1000);
      return 999;
    case winmsg_test::peer_call_back: {
      const LRESULT answer = send_message(static_cast<HWND>(wparam), winmsg_test::peer_echo, static_cast<WPARAM>(lparam), 1);
      return answer + 1000;
    }
    case WM_COPYDATA: {
      const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      say("copy " + std::to_string(record->dwData) + " " +
          winmsg_test::bytes_text(std::string_view(static_cast<const char*>(record->lpData), record->cbData)) + " from " +
          std::to_string(message_sender_process_id()));
      return record->cbData;
    }
    case WM_COMMAND:
      if (loword(wparam) == IDCANCEL) {
        say("cancel");
        post_quit_message(IDCANCEL);
      }
      return 0;
    default:
      say("got " + std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam) + " from " +
          std::to_string(message_sender_process_id()));
      return 0;
  }
}

void run_command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "create") {
    std::string title;
    std::getline(in >> std::ws, title);
    own_window = create_window(utf8_to_wide(title), handle);
    say("hwnd " + std::to_string(own_window));
  } else if (verb == "destroy") {
    destroy_window(own_window);
    say("destroyed");
  } else if (verb == "find") {
    std::string title;
    std::getline(in >> std::ws, title);
    say("found " + std::to_string(find_window(utf8_to_wide(title))));
  } else if (verb == "send" || verb == "post") {
    HWND target = 0;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    in >> target >> message >> wparam >> lparam;
    errno = 0;
    if (verb == "send") {
      const LRESULT result = send_message(target, message, wparam, lparam);
      // errno means something only when the answer is 0.
      say("result " + std::to_string(result) + (result == 0 ? " errno " + std::to_string(errno) : ""));
    } else {
      const bool ok = post_message(target, message, wparam, lparam);
      say(ok ? std::string("posted 1") : "posted 0 errno " + std::to_string(errno));
    }
  } else if (verb == "copy") {
    HWND target = 0;
    std::uint64_t code = 0;
    std::string hex;
    in >> target >> code >> hex;
    say("result " + std::to_string(send_copy_data(target, own_window, code, winmsg_test::from_hex(hex))));
  } else if (verb == "quit") {
    quitting = true;
  } else {
    say("unknown " + verb);
  }
}

}  // namespace

int main() {
  const int fd = message_fd();  // this thread becomes the GUI thread
  std::string pending;
  char buffer[4096];
  bool stdin_open = true;
  while (!quitting) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stdin_open ? STDIN_FILENO : -1, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return 1;
    if (watched[0].revents & POLLIN) {
      int exit_code = 0;
      if (dispatch_ready_messages(&exit_code)) return exit_code;
    }
    if (watched[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;  // the test has gone
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        run_command(line);
        if (quitting) break;
      }
    }
  }
  return 0;
}
