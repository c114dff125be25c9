// What the launcher's tests share: an install of the launcher in a fresh
// folder (a copy of Kestin with the browser child beside it, the theme
// pictures of the build), the launcher run as a real process, its window
// found through the window-message layer and on the X server, the logs of
// the stand-in children, and the boxes the launcher shows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/winmsg/window_types.h"
#include "tests/support/child_process.h"

typedef struct _XDisplay Display;

namespace launcher_test {

namespace gfx = platform::gfx;

// <temp>/bin with "Kestin" and, as "Tarvin", the build's program `browser`
// (none when empty).
class install {
 public:
  explicit install(const std::string& browser = "tarvin_standin");
  const std::string& bin() const { return bin_; }
  // Where the stand-in children write their logs.
  const std::string& child_logs() const { return child_logs_; }
  // Gives the install a theme of its own (a copy of the build's) whose
  // picture `relative` (below themes/kestin/) holds bytes no decoder reads.
  void damage_picture(const std::string& relative);

 private:
  test_support::temp_folder root_;
  std::string bin_;
  std::string child_logs_;
};

// The launcher of an install, started as a real process (no shell) with
// the test's environment plus `env` ("NAME=value"), and with `stderr_fd` of
// the test (a pipe's write end) as its standard error when given.
class launcher_process {
 public:
  explicit launcher_process(const install& where, const std::vector<std::string>& env = {}, int stderr_fd = -1);
  // The launcher `program` of another tree (a staged install).
  explicit launcher_process(const std::string& program, const std::vector<std::string>& env = {}, int stderr_fd = -1);
  ~launcher_process();  // SIGKILL when still running
  launcher_process(const launcher_process&) = delete;
  launcher_process& operator=(const launcher_process&) = delete;

  long pid() const { return pid_; }
  // Waits for the end; true with the exit code (-1 for a signal).
  bool wait_exit(int timeout_ms, int* code);
  // True while it runs (not ended, or ended and not yet waited for).
  bool running() const;
  void kill_now();

 private:
  long pid_ = -1;
  bool reaped_ = false;
};

// A private X server of its own size (Xvfb), for screens other than the
// test's own 1280 x 1024. Ended with the object.
class x_server {
 public:
  x_server(int width, int height);
  ~x_server();
  x_server(const x_server&) = delete;
  x_server& operator=(const x_server&) = delete;
  // ":<n>", empty when the server did not start.
  const std::string& display_name() const { return name_; }

 private:
  long pid_ = -1;
  std::string name_;
};

// Makes the X server report a work area (as a desktop with a panel does):
// the root window's _NET_WORKAREA, announced by a stand-in window manager's
// check window. Holds while `display` stays open.
void set_work_area(Display* display, const gfx::rect& area);

// Polls `done` every 20 ms (running the test's own GUI loop when it has
// one) until it holds or the time is up.
bool wait_until(const std::function<bool()>& done, int timeout_ms);

// Does `act` (a click, a drag) and waits up to `wait_ms` for `took`; does it
// again, as a person would, when a busy machine let the input land before
// the launcher took it. False when it never took in `tries` goes.
bool act_until(const std::function<void()>& act, const std::function<bool()>& took, int tries = 6,
               int wait_ms = 10000);

// The launcher's window (title "Tarvin") of process `pid`, 0 when none
// appears in time (the default bound is for a hang: a loaded machine may
// take many seconds to start the launcher).
platform::HWND launcher_window(long pid, int timeout_ms = 60000);

// The launcher's main log in the user's Templates folder.
std::string launcher_log();
// The data home of the test's launchers (native path).
std::string data_home();
int count_lines_with(const std::string& text, const std::string& part);

// The stand-in children's lines by process id.
std::map<long, std::vector<std::string>> child_logs(const install& where);
bool has_line(const std::vector<std::string>& lines, const std::string& line);

// A top-level X window by its title on `display`, with its place on the
// screen; 0 when there is none.
unsigned long find_x_window(Display* display, const std::string& title, gfx::rect* place = nullptr);

// Every viewable X window titled `title` anywhere in the tree (windows of
// another process embedded in a window included), with its place on the
// screen.
std::vector<gfx::rect> viewable_x_windows(Display* display, const std::string& title);

// Presses Return in the box titled `title` once it shows, again until that
// box goes; false when no such box appeared in time or it never went.
bool answer_box(const std::string& title, int timeout_ms = 60000);

// Sends the launcher a WM_COPYDATA of `code` with the UTF-16 text.
long long send_text(platform::HWND to, unsigned long code, const std::wstring& text);

// The account JSON of a farm tab with that user name and nickname (its
// base64 in the JSON).
std::wstring farm_account(const std::string& username, const std::string& nickname);

// A stand-in child (by the user name of its account): its process and
// window, once it has reported, and its lines.
struct child_info {
  long pid = 0;
  platform::HWND window = 0;
  std::vector<std::string> lines;
};
// Every stand-in child of that user name, in no particular order.
std::vector<child_info> children_of(const install& where, const std::string& username);
// One of them (the only one, where a test starts one), or none.
child_info find_child(const install& where, const std::string& username);
// Waits until a child of that user name has reported and (unless `line` is
// empty) has seen `line`; with `other_than`, a child of another process.
child_info wait_child(const install& where, const std::string& username, const std::string& line,
                      int timeout_ms = 10000, long other_than = 0);

// Sends the stand-in `child` a WM_COPYDATA of `code` with the UTF-16 text;
// false when it did not take it in time.
bool send_to_child(const child_info& child, unsigned long code, const std::wstring& text, unsigned timeout_ms = 10000);
// Has the stand-in `child` ask the launcher for a tab of that account.
bool ask_new_tab(const child_info& child, const std::wstring& account, unsigned timeout_ms = 10000);

// Whether the launcher's window answers a sent message (a WM_COPYDATA that
// asks for nothing) within `timeout_ms`.
bool launcher_answers(platform::HWND window, unsigned timeout_ms = 60000);

bool process_gone(long pid);

// A launcher of its own, on the test's screen (its window at 163, 170),
// with its account manager placed.
struct running_launcher {
  install where;
  launcher_process process{where};
  platform::HWND window = 0;
  child_info manager;
  running_launcher();
};

// Has the account manager of `kestin` ask for a farm tab of that account
// and waits until its stand-in shows; the stand-in (window 0 when it did
// not come).
child_info open_farm_tab(const running_launcher& kestin, const std::string& username, const std::string& nickname);

// Presses a key in the launcher window on the test's screen: the pointer
// over its strip (which brings it to the front) first, and the key once
// the window has the input focus.
void key_in_launcher(unsigned long keysym);

}  // namespace launcher_test
