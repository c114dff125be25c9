/*
 * Keeps the per-process files through which processes find each other's windows. A process id
 * names a lock file, a socket and a window list in one folder, and a lock that is held is the sign
 * that the owner lives. Lists are replaced by rename and read only after the lock test; a search
 * walks the lock files and then the live lists. The sweep uses the same lock to tell which files
 * were left behind.
 */
#include "platform/winmsg/window_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace platform {
namespace {

// "<pid>.windows" holds a first line "velmora-windows/1", then one line per
// window: the local id in decimal, a space, the parent handle in decimal, a
// space, and the title in UTF-8 with '\' written "\\", line feed "\n" and
// carriage return "\r". Lines end with '\n'.
constexpr std::string_view list_header = "velmora-windows/1";

// Keeps each window on one line, since a raw line feed in a title would end it early. Spaces stay
// as they are because the title is the last field.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A backslash at the very end escapes nothing, so the text is refused rather than read past
    // its end.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<std::uint64_t> read_decimal(std::string_view text, std::uint64_t max) {
  // The largest 64-bit value has 20 digits. Empty text is refused here, or it would come out as 0.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `value` cannot wrap. With a max of 4294967295 and a value of
    // 429496729, a next digit of 5 passes and 6 is refused. `max` must be at least 9 for the
    // subtraction to hold.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<listed_window> parse_line(std::string_view line) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  // Only the first two spaces separate fields: "3 0 My window" gives id 3, parent 0 and the title
  // "My window". An empty title still needs the space before it.
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto id = read_decimal(line.substr(0, first), UINT32_MAX);
  const auto parent = read_decimal(line.substr(first + 1, second - first - 1), UINT64_MAX);
  auto title = unescape(line.substr(second + 1));
  if (!id || !parent || !title || *id == 0) return std::nullopt;
  listed_window window;
  window.local_id = static_cast<std::uint32_t>(*id);
  window.parent = *parent;
  window.title = std::move(*title);
  return window;
}

std::string read_whole(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened reads as empty text, which `parse_window_list` then refuses for
  // want of a header.
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > (4u << 20)) break;  // no list is this long
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return text;
}

// The process ids that have a lock file in the folder, in ascending order.
std::vector<std::uint32_t> endpoint_pids(const std::string& folder) {
  std::vector<std::uint32_t> pids;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return pids;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    constexpr std::string_view suffix = ".lock";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) continue;
    // "123.lock" yields 123; a name whose stem is not a decimal number in range is passed over.
    const auto pid = read_decimal(name.substr(0, name.size() - suffix.size()), UINT32_MAX);
    if (pid) pids.push_back(static_cast<std::uint32_t>(*pid));
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes `find_listed_window` prefer the lowest process id
  // when titles repeat.
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

std::string windows_folder() {
  const std::string folder = runtime_folder() + "/windows";
  // EEXIST is the normal case once any process of this user has made the folder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw runtime_folder_error("cannot create " + folder + ": " + std::strerror(errno));
  }
  return folder;
}

std::string endpoint_socket_path(const std::string& folder, std::uint32_t pid) {
  return folder + "/" + std::to_string(pid) + ".sock";
}

std::string window_list_path(const std::string& folder, std::uint32_t pid) {
  return folder + "/" + std::to_string(pid) + ".windows";
}

std::string endpoint_lock_path(const std::string& folder, std::uint32_t pid) {
  return folder + "/" + std::to_string(pid) + ".lock";
}

std::string format_window_list(const std::vector<listed_window>& windows) {
  std::string text(list_header);
  text.push_back('\n');
  for (const auto& window : windows) {
    text += std::to_string(window.local_id);
    text.push_back(' ');
    text += std::to_string(window.parent);
    text.push_back(' ');
    append_escaped(text, window.title);
    text.push_back('\n');
  }
  return text;
}

// A wrong or unfinished header refuses the whole text, while a malformed line costs only that one
// window. The header alone is a valid, empty list.
std::optional<std::vector<listed_window>> parse_window_list(std::string_view text) {
  const std::size_t header_end = text.find('\n');
  if (header_end == std::string_view::npos || text.substr(0, header_end) != list_header) return std::nullopt;
  std::vector<listed_window> windows;
  std::size_t at = header_end + 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // a line cut short is not taken
    if (auto window = parse_line(text.substr(at, end - at))) windows.push_back(std::move(*window));
    at = end + 1;
  }
  return windows;
}

bool write_window_list(const std::string& folder, std::uint32_t pid, const std::vector<listed_window>& windows) {
  const std::string path = window_list_path(folder, pid);
  // Written beside the target so that the rename stays within one file system and replaces the
  // list in a single step; readers see the old list or the new one, not a half. The name is fixed
  // per process id, so calls for the same id must not overlap.
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = format_window_list(windows);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      return false;
    }
    // A write may take only part of the text; the loop goes on from there.
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // The unlink may change errno, and the caller should see why the rename failed.
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool endpoint_alive(const std::string& folder, std::uint32_t pid) {
  // flock locks belong to the open file description, so this fresh one
  // competes with the owner even inside the owning process.
  const int fd = ::open(endpoint_lock_path(folder, pid).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    // A shared request is refused only by an exclusive holder, so several processes can ask at
    // once without taking each other for the owner. LOCK_NB makes a held lock an answer instead of
    // a wait.
    rc = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // Only EWOULDBLOCK means held. If the lock was granted, nobody owns the endpoint, and the close
  // gives it back.
  const bool held = rc != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::vector<listed_window> read_live_window_list(const std::string& folder, std::uint32_t pid) {
  // A process that ended without clean-up leaves its list behind; this keeps those windows from
  // being reported.
  if (!endpoint_alive(folder, pid)) return {};
  auto windows = parse_window_list(read_whole(window_list_path(folder, pid)));
  return windows ? std::move(*windows) : std::vector<listed_window>();
}

HWND find_listed_window(const std::string& folder, std::string_view title_utf8) {
  for (std::uint32_t pid : endpoint_pids(folder)) {
    for (const auto& window : read_live_window_list(folder, pid)) {
      // Child windows are passed over, and the title must match exactly. The first match wins.
      if (window.parent == 0 && window.title == title_utf8) return make_hwnd(pid, window.local_id);
    }
  }
  return 0;
}

void sweep_dead_endpoints(const std::string& folder) {
  for (std::uint32_t pid : endpoint_pids(folder)) {
    const std::string lock_path = endpoint_lock_path(folder, pid);
    const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // A live owner's lock makes this fail and its files stay. A passing `endpoint_alive` call can
    // do the same for a dead one, which then waits for a later sweep. The lock file goes last
    // because `endpoint_pids` finds endpoints by it: a sweep cut short can be finished by the
    // next.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(endpoint_socket_path(folder, pid).c_str());
      ::unlink(window_list_path(folder, pid).c_str());
      ::unlink(lock_path.c_str());
    }
    ::close(fd);
  }
}

}  // namespace platform
