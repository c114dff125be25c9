#include "launcher/browser_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "launcher/launcher_defs.h"
#include "launcher/stderr_relay.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_control.h"
#include "platform/text.h"
#include "platform/ui/fd_watch.h"

namespace kestin {

namespace {
// How long a child asked to end (SIGTERM) has before it is killed.
constexpr int kill_grace_ms = 200;
// How much of the child's stderr is kept to find its last words.
constexpr std::size_t kept_stderr_bytes = 4096;
constexpr std::size_t last_words_chars = 300;
constexpr const char* words_prefix = "Tarvin: ";
}  // namespace

// Heap-held, so that the watches' callbacks keep their target while the
// owning tab moves around in its list.
struct browser_child::state {
  std::optional<platform::process_handle> process;
  long pid = 0;
  bool started = false;
  bool end_told = false;
  int stderr_fd = -1;  // the pipe's read end
  std::string stderr_tail;
  stderr_relay* relay = nullptr;
  std::optional<platform::process_end> end;  // once reaped
  std::function<void(long)> on_end;
  platform::ui::fd_watch end_watch;
  platform::ui::fd_watch stderr_watch;

  ~state() { close_stderr(); }

  void close_stderr() {
    stderr_watch.stop();
    if (stderr_fd >= 0) ::close(stderr_fd);
    stderr_fd = -1;
  }

  // Reads what the pipe holds now; true at its end.
  bool drain_stderr() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(stderr_fd, buffer, sizeof buffer);
      if (n > 0) {
        if (relay) relay->pass_on(std::string_view(buffer, static_cast<std::size_t>(n)));
        stderr_tail.append(buffer, static_cast<std::size_t>(n));
        if (stderr_tail.size() > kept_stderr_bytes) stderr_tail.erase(0, stderr_tail.size() - kept_stderr_bytes);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }

  void on_stderr() {
    if (stderr_fd >= 0 && drain_stderr()) close_stderr();
  }

  void on_process_end() {
    end_watch.stop();
    if (stderr_fd >= 0 && drain_stderr()) close_stderr();
    end = process->reap();
    tell_end();
  }

  // Runs on_end once; the call may destroy this state, so nothing of it is
  // touched afterwards.
  void tell_end() {
    if (end_told) return;
    end_told = true;
    std::function<void(long)> call = std::move(on_end);
    if (call) call(pid);
  }
};

std::string browser_program_path(const std::string& folder) {
  return folder + "/" + platform::wide_to_utf8(platform::program_file_name(browser_program));
}

browser_child::browser_child() : state_(std::make_unique<state>()) {}
browser_child::~browser_child() = default;
browser_child::browser_child(browser_child&&) noexcept = default;
browser_child& browser_child::operator=(browser_child&&) noexcept = default;

bool browser_child::start(const std::string& folder, const std::wstring& account_text, stderr_relay* relay,
                          std::function<void(long pid)> on_end) {
  state_ = std::make_unique<state>();
  // Only the launcher's end reads without blocking: the child's stderr
  // stays an ordinary blocking descriptor.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  const std::string program = browser_program_path(folder);
  const platform::spawn_result spawned =
      platform::spawn_child(program, {platform::wide_to_utf8(account_text)}, pipe_fds[1]);
  ::close(pipe_fds[1]);
  if (!spawned.started) {
    ::close(pipe_fds[0]);
    errno = spawned.start_error;
    return false;
  }
  state* s = state_.get();
  // Its own child, not yet reaped: the id is surely that process's.
  s->process = platform::process_handle::of_child(spawned.pid);
  if (!s->process) {
    // Without a pidfd it could be neither watched nor reaped.
    const int error = errno;
    ::kill(static_cast<pid_t>(spawned.pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(spawned.pid), nullptr, 0);
    ::close(pipe_fds[0]);
    errno = error;
    return false;
  }
  s->started = true;
  s->pid = spawned.pid;
  s->stderr_fd = pipe_fds[0];
  s->relay = relay;
  s->on_end = std::move(on_end);
  s->stderr_watch = platform::ui::fd_watch(s->stderr_fd, [s] { s->on_stderr(); });
  s->end_watch = platform::ui::fd_watch(s->process->fd(), [s] { s->on_process_end(); });
  return true;
}

long browser_child::pid() const { return state_ ? state_->pid : 0; }

bool browser_child::started() const { return state_ && state_->started; }

bool browser_child::ended() const { return started() && state_->process->ended(); }

std::optional<platform::process_end> browser_child::end() const { return state_ ? state_->end : std::nullopt; }

std::string browser_child::last_words() {
  if (!state_) return std::string();
  if (state_->stderr_fd >= 0 && state_->drain_stderr()) state_->close_stderr();
  const std::string& tail = state_->stderr_tail;
  std::size_t at = std::string::npos;
  for (std::size_t from = 0; (from = tail.find(words_prefix, from)) != std::string::npos; ++from) {
    if (from == 0 || tail[from - 1] == '\n') at = from;
  }
  if (at == std::string::npos) return std::string();
  std::string line = tail.substr(at + std::strlen(words_prefix));
  line = line.substr(0, line.find('\n'));
  std::wstring wide = platform::utf8_to_wide(line);
  if (wide.size() > last_words_chars) wide = wide.substr(0, last_words_chars) + L"…";
  return platform::wide_to_utf8(wide);
}

bool browser_child::terminate() { return state_ && state_->process && state_->process->end_politely(kill_grace_ms); }

}  // namespace kestin
