// Round trips of send_message to a window of another process (the peer
// program of the tests) against a plain Unix-socket ping-pong of the same
// bytes (one 48-byte frame each way), in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "platform/winmsg/message_frame.h"
#include "platform/winmsg/window_messages.h"
#include "tests/platform/winmsg/winmsg_test_kit.h"

extern char** environ;

namespace {

// The peer program with one window; quits when the bench's stdin pipe to it
// closes.
class peer {
 public:
  peer() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string program = platform::folder_of(platform::own_program_path()) + "/winmsg_peer";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    const std::string create = "create bench\n";
    if (::write(in_, create.data(), create.size()) < 0) throw std::runtime_error("write");
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
    window_ = std::stoull(line.substr(line.find(' ') + 1));
  }
  ~peer() {
    ::close(in_);
    ::close(out_);
    ::waitpid(pid_, nullptr, 0);
  }
  platform::HWND window() const { return window_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  platform::HWND window_ = 0;
};

void send_round_trips(benchmark::State& state) {
  peer other;
  platform::WPARAM i = 0;
  for (auto _ : state) {
    const platform::LRESULT answer = platform::send_message(other.window(), winmsg_test::peer_echo, ++i, 1);
    if (answer != static_cast<platform::LRESULT>(i + 1)) state.SkipWithError("wrong answer");
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// send_message from a thread that owns no window: it waits on its
// connection alone.
void BM_send_message(benchmark::State& state) { send_round_trips(state); }

// send_message from the GUI thread of a process with windows: while it
// waits it also watches its own endpoint.
void BM_send_message_from_gui_thread(benchmark::State& state) {
  platform::create_window(L"bench side", nullptr);
  send_round_trips(state);
}

// The same 48 bytes each way over a socket pair to a forked echo process.
void BM_unix_socket_ping_pong(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::string frame;
  platform::message_frame message;
  message.kind = platform::frame_kind::send;
  message.message = winmsg_test::peer_echo;
  platform::encode_frame(message, frame);
  const std::size_t size = frame.size();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pair[0]);
    char buffer[256];
    for (;;) {
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(pair[1], buffer + got, size - got);
        if (n <= 0) ::_exit(0);
        got += static_cast<std::size_t>(n);
      }
      if (::write(pair[1], buffer, size) != static_cast<ssize_t>(size)) ::_exit(1);
    }
  }
  ::close(pair[1]);
  char buffer[256];
  for (auto _ : state) {
    if (::write(pair[0], frame.data(), size) != static_cast<ssize_t>(size)) state.SkipWithError("write");
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(pair[0], buffer + got, size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(buffer);
  }
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The ping-pong first: it runs before this process has an endpoint.
BENCHMARK(BM_unix_socket_ping_pong)->UseRealTime();
BENCHMARK(BM_send_message)->UseRealTime();
BENCHMARK(BM_send_message_from_gui_thread)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A runtime folder of the bench's own, like the tests'.
  char folder[] = "/tmp/winmsg-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
