/*
 * Starts a helper program as a child process and talks to it in lines of text over two pipes,
 * cutting each answer out of a buffer filled from its stdout. Both waits, for an answer and for
 * the exit, also dispatch this process's window messages, so a child blocked in a send to one of
 * our windows can go on. Whichever comes first, a call of wait() or the destructor, reaps the
 * child, and its exit code is kept for later calls.
 */
#include "tests/platform/winmsg/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "platform/winmsg/window_messages.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace winmsg_test {

peer_process::peer_process() {
  int in[2], out[2];
  // dup2 clears close-on-exec on its copies, so the child keeps just its stdin and stdout. If it
  // inherited in[1], closing our end would not give it end of input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string program = test_support::binary_folder() + "/winmsg_peer";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  pid_ = pid;
  in_fd_ = in[1];
  out_fd_ = out[0];
}

peer_process::~peer_process() {
  if (!reaped_) {
    command("quit");
    ::close(in_fd_);
    in_fd_ = -1;
    wait();
  }
  if (in_fd_ >= 0) ::close(in_fd_);
  ::close(out_fd_);
}

void peer_process::command(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(in_fd_, text.data(), text.size());
}

std::string peer_process::read_line() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const int messages = platform::message_fd();
  char chunk[65536];
  for (;;) {
    // One read may bring several lines: from "a\nb\n" this returns "a" and leaves "b\n" for the
    // next call.
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::string();
    pollfd watched[2] = {{out_fd_, POLLIN, 0}, {messages, POLLIN, 0}};
    // The 200 ms limit lets the deadline be checked even when both descriptors stay quiet.
    if (::poll(watched, 2, 200) < 0 && errno != EINTR) return std::string();
    if (watched[1].revents & POLLIN) platform::dispatch_ready_messages(nullptr);
    if (watched[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

std::string peer_process::ask(const std::string& line) {
  command(line);
  return read_line();
}

int peer_process::wait() {
  if (reaped_) return exit_code_;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
    platform::dispatch_ready_messages(nullptr);
    ::usleep(2000);
  }
  reaped_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

}  // namespace winmsg_test
