/*
 * Starts helper programs for tests, collects their output and manages temporary folders and small
 * file checks. Both ways of running a child use the same spawn and pipe helpers: run_child gathers
 * all output and returns when it ends, while running_child keeps a line-based talk going over
 * stdin and stdout. For the latter, finish closes the child's stdin, keeps draining its output and
 * stores the exit code, and the destructor calls it too. Output drained by finish stays in the
 * buffer, so read_line can still return it afterwards.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/paths.h"

extern char** environ;

namespace test_support {
namespace {

// The array only points into program and args, so both must outlive it and stay unchanged until
// the spawn is done.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int spawn(const std::string& program, const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not inherit close-on-exec, so the child keeps these three while the
  // pipe's original descriptors close in it.
  posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  auto argv = make_argv(program, args);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// Gives -1 for a child ended by a signal as well as for a failed wait.
int wait_for(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void make_pipe(int fds[2]) {
  // Without O_CLOEXEC a second child would inherit the write end of the first one's stdin, and
  // closing it here would no longer give the first child its end of input.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

child_result run_child(const std::string& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  make_pipe(out);
  make_pipe(err);
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The write ends are closed here once the child has its own; if they stayed open, the reads
  // below would never see the end of the output.
  const int pid = spawn(program, args, null_in, out[1], err[1]);
  ::close(null_in);
  ::close(out[1]);
  ::close(err[1]);
  child_result result;
  // Both pipes are watched together. Reading one to its end first could hang, with the child
  // blocked on the other once that is full.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  result.exit_code = wait_for(pid);
  return result;
}

running_child::running_child(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  make_pipe(in);
  make_pipe(out);
  // The child shares the test's stderr, so its complaints show up in the test's own output.
  pid_ = spawn(program, args, in[0], out[1], STDERR_FILENO);
  ::close(in[0]);
  ::close(out[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
}

running_child::~running_child() {
  finish();
  if (out_fd_ >= 0) ::close(out_fd_);
}

// Returns lines without their newline and keeps what was read beyond them. For "a\nb" and then the
// end it gives "a", "b" and from then on "", so an empty result may be an empty line or the end.
std::string running_child::read_line() {
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string rest;
      rest.swap(buffer_);
      return rest;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

void running_child::write(const std::string& text) {
  // A pipe may take only part of the text, so the rest is sent in further rounds. After finish the
  // descriptor is -1 and nothing is written.
  for (size_t sent = 0; in_fd_ >= 0 && sent < text.size();) {
    const ssize_t n = ::write(in_fd_, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void running_child::send_signal(int number) {
  // Once the child has been reaped its number may belong to another process, so no signal is sent
  // after finish.
  if (!finished_) ::kill(pid_, number);
}

int running_child::finish() {
  if (finished_) return exit_code_;
  finished_ = true;
  if (in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = -1;
  // Reads until the child has ended; a program it started may keep the pipe
  // open longer, so the end of the child, not of the pipe, ends the reading.
  int status = 0;
  for (;;) {
    pollfd fd{out_fd_, POLLIN, 0};
    // Waits at most 20 ms before checking on the child. Reading goes on meanwhile because a child
    // blocked on a full pipe would never end.
    if (::poll(&fd, 1, 20) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<size_t>(n));
        continue;
      }
      // The output has ended but the child may still be running, so this wait blocks.
      if (n == 0) {
        exit_code_ = wait_for(pid_);
        return exit_code_;
      }
    }
    const int reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) break;
    if (reaped < 0 && errno != EINTR) return exit_code_ = -1;
  }
  ::fcntl(out_fd_, F_SETFL, ::fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
  // Picks up what was written between the last read and the child's end. The pipe no longer
  // blocks, so a program still holding it open cannot stall this loop.
  char chunk[4096];
  for (ssize_t n; (n = ::read(out_fd_, chunk, sizeof chunk)) > 0;) buffer_.append(chunk, static_cast<size_t>(n));
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

std::string binary_folder() { return platform::folder_of(platform::own_program_path()); }

temp_folder::temp_folder() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, hence a writable string. An empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// A program the test started may still be on its way out (a browser the
// launcher closed, a child writing its window entry), adding files while the
// folder goes; removal is tried again until it sticks, for a few seconds.
temp_folder::~temp_folder() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
    struct stat info {};
    // Looks at the folder itself instead of trusting the removal's error code. The limit is 100
    // tries 50 ms apart, about five seconds, after which the folder is left behind quietly.
    if (::lstat(path_.c_str(), &info) != 0 && errno == ENOENT) return;  // gone, or the test took it away
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // Continues after each match, so matches do not overlap: "aa" is found once in "aaa". The part
  // must not be empty, as the search advances by its length.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

unsigned file_mode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100644
  // becomes 0644.
  return info.st_mode & 07777;
}

}  // namespace test_support
