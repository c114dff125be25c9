/*
 * Delivers finished log lines to standard output, the debugger or a file. A file destination
 * either writes each line at once or gathers lines in pending_, which is written out when it
 * reaches the limit, at destruction or at process exit. For the exit case, each open buffering
 * destination keeps an entry in a shared registry from its constructor to its destructor.
 */
#include "platform/context/log_destinations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/paths.h"

namespace logkit {
namespace {

// In bytes, checked after a line is added: 65,500 pending plus a line of 100 makes 65,600, past
// 65,536, so all of it is written and no line is split between batches.
constexpr size_t kPendingLimit = 64 * 1024;

// The process's logs are never destroyed, so lines that a file destination
// holds back would die with the process: each such destination registers a
// write-out that runs at exit.
struct held_back_files {
  std::mutex mutex;  // guards write_outs
  std::map<const void*, std::function<void()>> write_outs;
};

held_back_files& held_back() {
  static held_back_files* files = new held_back_files;  // never freed: used at exit
  return *files;
}

void write_out_held_back_lines() {
  auto& files = held_back();
  std::lock_guard<std::mutex> lock(files.mutex);
  for (auto& entry : files.write_outs) entry.second();
}

}  // namespace

destination::~destination() = default;

void console_destination::write(std::string_view utf8_line) {
  std::fwrite(utf8_line.data(), 1, utf8_line.size(), stdout);
}

void debugger_destination::write(std::string_view utf8_line) { platform::debug_output(utf8_line); }

file_destination::file_destination(const std::wstring& path, file_settings settings)
    : path_(platform::native_path(path)), settings_(settings) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (settings_.append) flags |= O_APPEND;
  if (settings_.initial_overwrite) flags |= O_TRUNC;
  fd_ = ::open(path_.c_str(), flags, 0644);
  if (fd_ < 0) {
    std::fprintf(stderr, "log: cannot open log file %s: %s\n", path_.c_str(), std::strerror(errno));
    return;
  }
  if (!settings_.flush_each_line) {
    // A function-local static registers the exit handler once, however many buffering destinations
    // are opened.
    static const bool registered = std::atexit(write_out_held_back_lines) == 0;
    (void)registered;
    auto& files = held_back();
    std::lock_guard<std::mutex> lock(files.mutex);
    // The callback captures this, so the entry must not outlive the object; the destructor erases
    // it under the same mutex before the members go away.
    files.write_outs[this] = [this] {
      write_through(pending_);
      pending_.clear();
    };
  }
}

file_destination::~file_destination() {
  if (fd_ < 0) return;
  if (!settings_.flush_each_line) {
    auto& files = held_back();
    std::lock_guard<std::mutex> lock(files.mutex);
    files.write_outs.erase(this);
  }
  write_through(pending_);
  ::close(fd_);
}

void file_destination::write(std::string_view utf8_line) {
  if (fd_ < 0) return;
  if (settings_.flush_each_line) {
    write_through(utf8_line);
    return;
  }
  pending_.append(utf8_line);
  if (pending_.size() >= kPendingLimit) {
    write_through(pending_);
    pending_.clear();
  }
}

void file_destination::write_through(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Returning here drops the rest of these bytes, and callers clear pending_ regardless, so it
    // cannot grow while the disk stays full.
    if (n <= 0) return;  // a full disk loses the line, never the process
    done += static_cast<size_t>(n);
  }
}

}  // namespace logkit
