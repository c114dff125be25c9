#include "tests/launcher/launcher_test_kit.h"
// Before Xlib, whose None and Bool would hide GoogleTest's own.
#include "tests/platform/ui/gui_test.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bus/base64.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/launcher/standin_faces.h"
#include "tests/support/x_windows.h"

extern char** environ;

namespace launcher_test {

namespace fs = std::filesystem;

install::install(const std::string& browser) {
  bin_ = root_.path() + "/bin";
  child_logs_ = root_.path() + "/children";
  fs::create_directories(bin_);
  fs::create_directories(child_logs_);
  const std::string built = test_support::binary_folder();
  // These filesystem calls throw on failure, so a program missing from the build ends the
  // constructor here instead of leaving a half-made install.
  fs::copy_file(built + "/Kestin", bin_ + "/Kestin");
  if (!browser.empty()) fs::copy_file(built + "/" + browser, bin_ + "/Tarvin");
  // Only a link into the build: writing through it would change the build's own pictures for every
  // other test. damage_picture therefore replaces it before it writes.
  fs::create_directory_symlink(built + "/resources", bin_ + "/resources");
  // The launcher writes its logs into the user's Templates folder.
  fs::create_directories(platform::wide_to_utf8(platform::templates_folder()));
}

void install::damage_picture(const std::string& relative) {
  const std::string resources = bin_ + "/resources";
  // True on the first call only. Later calls find a real folder and go straight to the write, so
  // several pictures of one install can be damaged in turn.
  if (fs::is_symlink(resources)) {
    // The target has to be read before the link goes. Removing a symlink removes the link itself
    // and leaves the build's folder untouched.
    const fs::path built = fs::read_symlink(resources);
    fs::remove(resources);
    fs::create_directory(resources);
    for (const auto& entry : fs::directory_iterator(built)) {
      const fs::path target = fs::path(resources) / entry.path().filename();
      // Themes are copied in depth because a file below them is about to be overwritten; all else
      // can stay a link into the build.
      if (entry.path().filename() == "themes") {
        fs::copy(entry.path(), target, fs::copy_options::recursive);
      } else {
        fs::create_symlink(entry.path(), target);
      }
    }
  }
  std::ofstream(resources + "/themes/kestin/" + relative, std::ios::binary | std::ios::trunc) << "not a picture";
}

launcher_process::launcher_process(const install& where, const std::vector<std::string>& env, int stderr_fd)
    : launcher_process(
          where.bin() + "/Kestin",
          [&] {
            std::vector<std::string> extra = env;
            // The same folder that child_logs() reads back later.
            extra.push_back("KESTIN_STANDIN_LOG=" + where.child_logs());
            return extra;
          }(),
          stderr_fd) {}

launcher_process::launcher_process(const std::string& program, const std::vector<std::string>& env, int stderr_fd) {
  // The name with its equals sign: "HOME=/tmp" gives "HOME=". An entry without one gives an empty
  // name, because npos + 1 wraps to 0.
  const auto name_of = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    // An inherited entry gives way to one of the same name in `env`. With both in the list, getenv
    // in the new process would usually find the inherited one first.
    for (const std::string& x : env) replaced = replaced || name_of(x) == name_of(*e);
    if (!replaced) entries.emplace_back(*e);
  }
  for (const std::string& e : env) entries.push_back(e);
  std::vector<char*> envp;
  // These pointers reach into the strings of `entries`, so that vector must be complete by now: a
  // later push_back could move the strings and leave the pointers dangling.
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // A process group of its own, so that the end of the test also ends the
  // browser children it started and never leaves one holding the test's
  // output open.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid. The destructor counts on that when
  // it signals the negative pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
  pid_t pid = -1;
  // After a failed start pid_ stays -1, which the other methods take as no process at all.
  if (::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

bool launcher_process::running() const {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG, waitid succeeds and leaves si_pid at 0 while the child still runs, so the record
  // starts zeroed. A child that has ended but is not yet collected fills in its pid and counts as
  // not running.
  siginfo_t info{};
  // WNOWAIT: only looked at; wait_exit still collects the code.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// The whole group is killed even when the launcher itself was already collected, since children it
// started may outlive it.
launcher_process::~launcher_process() {
  if (pid_ <= 0) return;
  ::kill(-static_cast<pid_t>(pid_), SIGKILL);
  // Signalled and waited for by pid only while uncollected: once collected, the number may belong
  // to another process.
  if (!reaped_) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  }
}

// Can succeed once. A timeout returns false, leaves `code` untouched and lets the caller wait
// again; after success the process counts as collected and further calls return false at once.
bool launcher_process::wait_exit(int timeout_ms, int* code) {
  if (pid_ <= 0 || reaped_) return false;
  bool ended = false;
  int status = 0;
  wait_until(
      [&] {
        // waitpid gives 0 while the child runs and -1 on an error, so only its own pid means that
        // `status` was filled in.
        ended = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == pid_;
        return ended;
      },
      timeout_ms);
  if (!ended) return false;
  reaped_ = true;
  // An exit with 3 gives 3; an end by SIGKILL gives -1.
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

// Ends the launcher alone, not its group: children it started go on until the destructor, which
// lets a test see what they do without it.
void launcher_process::kill_now() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  reaped_ = true;
}

x_server::x_server(int width, int height) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Width, height and colour depth: 800 and 600 give "800x600x24".
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (started != 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  // Xvfb picks a free display itself and writes its number once it takes connections, so this read
  // is also the wait for a ready server. "99" and a newline give ":99"; end of file without a
  // digit leaves the name empty.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

x_server::~x_server() {
  // SIGTERM lets the server remove its lock file and socket, which SIGKILL would leave behind.
  if (pid_ > 0) {
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  }
}

void set_work_area(Display* d, const gfx::rect& area) {
  const Window root = DefaultRootWindow(d);
  // Never mapped, so nothing shows on the screen. It belongs to the connection `d` and goes when
  // that closes.
  const Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom check_atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(d, check, check_atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                  1);
  // The root and the check window must both name the check window; a reader compares the two to
  // tell a live window manager from a stale property.
  XChangeProperty(d, root, check_atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                  1);
  // The order matters: the lines below use index 0 for the work area and index 1 for the current
  // desktop.
  const Atom supported[] = {XInternAtom(d, "_NET_WORKAREA", False), XInternAtom(d, "_NET_CURRENT_DESKTOP", False)};
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  const long desktop = 0;
  XChangeProperty(d, root, supported[1], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  // Xlib takes format 32 data as an array of long, even where a long has 64 bits. The values are
  // x, y, width and height: an area from 0, 30 to 1280, 1024 gives 0, 30, 1280, 994.
  const long work[] = {area.left, area.top, area.width(), area.height()};
  XChangeProperty(d, root, supported[0], XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(work),
                  4);
  // Returns only after the server has handled the requests, so a launcher started next finds the
  // properties in place.
  XSync(d, False);
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Asked before the clock is looked at, so `done` runs at least once even with a timeout of 0,
    // and once more after the last pause.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    // The test's own windows (screenshots, input) keep running meanwhile.
    const auto pause_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < pause_end) {
      // Sleeps only when the main loop had nothing to do, which keeps the wait from spinning
      // without holding up pending events.
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// `act` may run again after a slow success, so it must be harmless to repeat. With the defaults a
// full failure takes about 6 times 10 seconds.
bool act_until(const std::function<void()>& act, const std::function<bool()>& took, int tries, int wait_ms) {
  for (int go = 0; go < tries; ++go) {
    act();
    if (wait_until(took, wait_ms)) return true;
  }
  return false;
}

platform::HWND launcher_window(long pid, int timeout_ms) {
  platform::HWND found = 0;
  wait_until(
      [&] {
        found = platform::find_window(L"Tarvin");
        // The title alone is not enough: the window found may belong to another launcher on the
        // same display.
        return found != 0 && platform::hwnd_process_id(found) == static_cast<std::uint32_t>(pid);
      },
      timeout_ms);
  // Checked again because `found` keeps the last window looked at, which after a timeout can be
  // that of another process.
  return found != 0 && platform::hwnd_process_id(found) == static_cast<std::uint32_t>(pid) ? found : 0;
}

std::string launcher_log() {
  return test_support::read_file(platform::native_path(platform::templates_folder() + L"/kestin_main.log"));
}

std::string data_home() { return platform::native_path(platform::common_appdata_folder() + L"/velmora"); }

// Counts lines, not occurrences: a line that holds `part` twice adds one.
int count_lines_with(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find(part) != std::string::npos;
  return n;
}

std::map<long, std::vector<std::string>> child_logs(const install& where) {
  std::map<long, std::vector<std::string>> logs;
  for (const auto& entry : fs::directory_iterator(where.child_logs())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".log") continue;
    std::istringstream in(test_support::read_file(entry.path().string()));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // The file name starts with the process id: stol stops at the dot, so "1234.log" gives 1234. A
    // .log name without a leading number would throw.
    logs[std::stol(name)] = lines;
  }
  return logs;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

unsigned long find_x_window(Display* d, const std::string& title, gfx::rect* place) {
  const std::vector<test_support::top_level> all = test_support::top_levels(d);
  // The topmost first.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->title != title) continue;
    // Written on a match only; otherwise the caller's rectangle stays as it was.
    if (place) *place = it->rect;
    return it->id;
  }
  return 0;
}

namespace {
void collect(Display* d, Window w, const std::string& title, std::vector<gfx::rect>& found) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    // A window is viewable only when all its ancestors are mapped, so skipping an unviewable one
    // loses no viewable window below it.
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (test_support::x_window_title(d, children[i]) == title) {
      int x = 0, y = 0;
      Window ignored;
      // The attributes give a position relative to the parent; translating the corner 0, 0 to the
      // root gives the place on the screen.
      XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &ignored);
      found.push_back(gfx::rect::from_size(x, y, a.width, a.height));
    }
    // Goes on below a match too, so a nested window of the same title is listed as well.
    collect(d, children[i], title, found);
  }
  if (children) XFree(children);
}
}  // namespace

std::vector<gfx::rect> viewable_x_windows(Display* d, const std::string& title) {
  std::vector<gfx::rect> found;
  collect(d, DefaultRootWindow(d), title, found);
  return found;
}

bool answer_box(const std::string& title, int timeout_ms) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  unsigned long box = 0;
  // The id is kept, and the loop below watches that id rather than the title, so another box of
  // the same title does not count as this one still showing.
  wait_until([&] { return (box = find_x_window(d, title)) != 0; }, timeout_ms);
  bool gone = false;
  // A Return that came before the box took its focus is lost on a busy
  // machine: press again until that box goes.
  for (int press = 0; box && !gone && press < 10; ++press) {
    // Gives the box time to get ready for input. Ten goes of 300 ms and up to 3 seconds each bound
    // the pressing to about 33 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XSetInputFocus(d, box, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    const KeyCode code = XKeysymToKeycode(d, XK_Return);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    gone = wait_until([&] { return !test_support::top_level_shows(d, box); }, 3000);
  }
  XCloseDisplay(d);
  return gone;
}

long long send_text(platform::HWND to, unsigned long code, const std::wstring& text) {
  return platform::send_copy_data(to, 0, code, platform::copy_data_utf16_text(text));
}

// Base64 keeps quotes and other special characters of the nickname from breaking the JSON. The
// user name goes in as it is, so it must need no escaping. children_of searches for this exact
// spelling, without spaces around the colon.
std::wstring farm_account(const std::string& username, const std::string& nickname) {
  return platform::utf8_to_wide("{\"isp\":\"qzone\",\"game\":\"farm\",\"service\":\"s1\",\"username\":\"" + username +
                                "\",\"nickname\":\"" + orvia::base64_encode(nickname) + "\",\"password\":\"\"}");
}

std::vector<child_info> children_of(const install& where, const std::string& username) {
  std::vector<child_info> found;
  for (const auto& [pid, lines] : child_logs(where)) {
    // The account stands in the first line of the log. The closing quote is part of the search, so
    // "u1" does not match "u10".
    if (lines.empty() || lines[0].find("\"username\":\"" + username + "\"") == std::string::npos) continue;
    child_info info;
    info.pid = pid;
    info.lines = lines;
    for (const std::string& l : lines) {
      // The prefix is 9 characters long, so "reported 4711" gives window 4711. The last such line
      // wins, and without one the window stays 0.
      if (l.rfind("reported ", 0) == 0) info.window = std::stoull(l.substr(9));
    }
    found.push_back(info);
  }
  return found;
}

child_info find_child(const install& where, const std::string& username) {
  const std::vector<child_info> found = children_of(where, username);
  // With several matches this is the lowest process id, since child_logs returns an ordered map.
  return found.empty() ? child_info{} : found.front();
}

child_info wait_child(const install& where, const std::string& username, const std::string& line, int timeout_ms,
                      long other_than) {
  // Stays empty, with pid and window 0, when the time runs out.
  child_info info;
  wait_until(
      [&] {
        for (const child_info& each : children_of(where, username)) {
          // The default `other_than` of 0 excludes nobody, as no child has pid 0. A test that
          // waits for a successor passes the old child's pid.
          if (each.pid == other_than || each.window == 0) continue;
          if (!line.empty() && !has_line(each.lines, line)) continue;
          info = each;
          return true;
        }
        return false;
      },
      timeout_ms);
  return info;
}

namespace {
bool send_copy_data_within(platform::HWND to, unsigned long code, const std::wstring& text, unsigned timeout_ms,
                           platform::LRESULT* result) {
  // The record points into this string, so it has to live until the send returns.
  const std::string bytes = platform::copy_data_utf16_text(text);
  platform::COPYDATASTRUCT record;
  record.dwData = code;
  // The size counts bytes, not characters.
  record.cbData = static_cast<std::uint32_t>(bytes.size());
  record.lpData = bytes.data();
  return platform::send_message_timeout(to, platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&record),
                                        timeout_ms, result);
}
}  // namespace

// True means the message was taken in time; what the child answered is dropped.
bool send_to_child(const child_info& child, unsigned long code, const std::wstring& text, unsigned timeout_ms) {
  platform::LRESULT result = 0;
  return send_copy_data_within(child.window, code, text, timeout_ms, &result);
}

bool ask_new_tab(const child_info& child, const std::wstring& account, unsigned timeout_ms) {
  return send_to_child(child, standin_ask_new_tab, account, timeout_ms);
}

bool launcher_answers(platform::HWND window, unsigned timeout_ms) {
  platform::LRESULT result = 0;
  // Needs both an answer in time and the result 1, so a window that takes the message but returns
  // something else counts as not answering.
  return send_copy_data_within(window, 0, L"ping", timeout_ms, &result) && result == 1;
}

// Signal 0 is not delivered and only asks whether the pid exists. A process that ended but was not
// yet collected by its parent still exists.
bool process_gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

running_launcher::running_launcher() {
  // The members are ready by now: `where` is laid out and `process` started from it, in the order
  // of their declaration. Neither wait fails a test by itself, so a test checks `window` and
  // `manager.window`.
  window = launcher_window(process.pid());
  manager = wait_child(where, "tarvin", "show");
}

child_info open_farm_tab(const running_launcher& kestin, const std::string& username, const std::string& nickname) {
  if (!ask_new_tab(kestin.manager, farm_account(username, nickname))) return child_info{};
  return wait_child(kestin.where, username, "show", 60000);
}

namespace {
// Whether the X input focus lies on `top` or a window inside it.
bool focus_within(Display* d, Window top) {
  // Climbs from the focused window towards the root. The focus can also be None or PointerRoot,
  // which name no window and end the loop.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  while (focus != 0 && focus != PointerRoot) {
    if (focus == top) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // A child of the root is the end of the climb, and it was already compared with `top` above.
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}
}  // namespace

void key_in_launcher(unsigned long keysym) {
  Display* d = XOpenDisplay(nullptr);
  unsigned long top = 0;
  // The window is known to the window-message layer before the X server
  // maps it; the pointer and the key need it on the screen.
  if (d && !wait_until([&] { return (top = find_x_window(d, "Tarvin")) != 0; }, 60000))
    ADD_FAILURE() << "the launcher window was never mapped";
  gui_test::pointer_to(163 + 600, 170 + 15);
  // The second move makes sure of a motion event even when the pointer already lay on the first
  // point.
  gui_test::pointer_to(163 + 610, 170 + 16);
  if (d && top) {
    // A busy machine may take a while to bring the window to the front;
    // a key pressed before that would go elsewhere.
    wait_until(
        [&] {
          if (focus_within(d, top)) return true;
          // A random shift of 0 to 19 pixels makes nearly every poll a real movement, since a
          // pointer put where it already is causes no event.
          gui_test::pointer_to(163 + 600 + static_cast<int>(std::rand() % 20), 170 + 15);
          return false;
        },
        30000);
  }
  if (d) XCloseDisplay(d);
  gui_test::tap_key(keysym);
}

}  // namespace launcher_test
