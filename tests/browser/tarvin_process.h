// The farm browser as a real process beside a real launcher stand-in
// (launcher_standin.cpp) and a fake game on 127.0.0.2-4, for the browser's
// process and scenario tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory_status.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"

extern char** environ;

namespace browser_test {

// A program started with posix_spawn; optional pipes on stdin and stdout.
class process {
 public:
  process(const std::string& program, const std::vector<std::string>& args, bool piped) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (piped) {
      if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
      ::close(in[0]);
      ::close(out[1]);
      in_fd_ = in[1];
      out_fd_ = out[0];
    }
  }
  ~process() {
    if (in_fd_ >= 0) ::close(in_fd_);
    if (pid_ > 0 && !ended_) {
      int code = 0;
      if (!wait_exit(3000, &code)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (out_fd_ >= 0) ::close(out_fd_);
  }
  process(const process&) = delete;
  process& operator=(const process&) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the end; false when it still runs after `timeout_ms`. The exit
  // status, or 128 + the signal.
  bool wait_exit(int timeout_ms, int* code) {
    if (ended_) {
      *code = code_;
      return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        *code = code_;
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void kill_now() {
    ::kill(pid_, SIGKILL);
    int code = 0;
    wait_exit(5000, &code);
  }

  // The process's resident bytes now (VmRSS), and at their peak since the
  // last reset_peak() or its start (VmHWM); 0 when they cannot be read.
  std::uint64_t resident_bytes() const { return status_bytes("VmRSS"); }
  std::uint64_t peak_resident_bytes() const { return status_bytes("VmHWM"); }
  // Starts the peak over from the resident size now (clear_refs 5).
  void reset_peak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

  void write_line(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(in_fd_, text.data(), text.size()) < 0) return;
  }
  // The next stdout line; "" after `timeout_ms` or at the end.
  std::string read_line(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return "";
      pollfd p{out_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char piece[4096];
      const ssize_t got = ::read(out_fd_, piece, sizeof piece);
      if (got <= 0) return "";
      buffer_.append(piece, static_cast<size_t>(got));
    }
  }
  // Lines until one starts with `prefix` (returned); every line read is
  // kept in `seen`. "" on time-out.
  std::string read_until(const std::string& prefix, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      std::string line = read_line(static_cast<int>(left));
      if (line.empty()) continue;
      seen.push_back(line);
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    return "";
  }
  // Every line that arrives within `ms`, into `seen`.
  void drain(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      std::string line = read_line(50);
      if (!line.empty()) seen.push_back(line);
    }
  }
  int count_seen(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : seen) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  std::vector<std::string> seen;

 private:
  std::uint64_t status_bytes(const char* key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::stringstream text;
    text << in.rdbuf();
    return platform::proc_field_bytes(text.str(), key).value_or(0);
  }

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  bool ended_ = false;
  int code_ = -1;
};

inline std::string tarvin_program() { return test_support::binary_folder() + "/Tarvin"; }
inline std::string standin_program() { return test_support::binary_folder() + "/tarvin_launcher_standin"; }

}  // namespace browser_test
