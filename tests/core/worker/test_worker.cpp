// The worker program of the tests, built as "Velmora_worker" beside the test
// binaries (the host's folder). It opens the block, appends "start <pid>" to
// $HOME/worker_runs.log, creates its window, stores the window, its pid and
// state 1 (or the state in $VELMORA_TEST_WORKER_STATE) and runs its messages
// until WM_COMMAND IDCANCEL; then it appends "exit <code>", puts a state 1
// back to 0 and wakes the host side. It also ends (exit code 0) once the
// host's block file is gone, so a failed test leaves no worker behind.
// With $VELMORA_TEST_WORKER_HOLD set, it takes the block's lock once more
// after saying it runs, appends "holding <pid>" and keeps the lock until it
// is killed (or the host's block file is gone).
// The message make_unrecoverable (WM_USER + 2) makes it leave the block's
// lock unrecoverable, as a careless worker may: a thread of its own ends
// holding the lock, then the worker takes it (told that its holder died)
// and gives it back without making it usable again. It appends
// "unrecoverable <pid> <result of that take>"; at its end it then touches
// the block no more.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/worker/sync_block.h"
#include "core/worker/worker_data.h"
#include "platform/winmsg/window_messages.h"

using namespace orvia;
typedef platform::process_shared_lock block_lock;

namespace {

constexpr platform::UINT host_gone = platform::WM_USER + 1;
constexpr platform::UINT make_unrecoverable = platform::WM_USER + 2;

void note(const std::string& line) {
  const char* home = std::getenv("HOME");
  std::ofstream(std::string(home ? home : ".") + "/worker_runs.log", std::ios::app) << line << "\n";
}

// Leaves the lock taken by a thread that ends, then taken and given back
// without pthread_mutex_consistent; answers what that take returned.
int spoil_lock(pthread_mutex_t* mutex) {
  std::thread([mutex] { pthread_mutex_lock(mutex); }).join();
  const int taken = pthread_mutex_lock(mutex);
  pthread_mutex_unlock(mutex);
  return taken;
}

}  // namespace

int main() {
  sync_slaver<worker_data> block(worker_block_name);
  note("start " + std::to_string(::getpid()));
  bool spoiled = false;
  const platform::HWND window = platform::create_window(
      L"Velmora_worker", [&block, &spoiled](platform::HWND, platform::UINT message, platform::WPARAM wparam,
                                            platform::LPARAM) -> platform::LRESULT {
        if (message == platform::WM_COMMAND && platform::loword(wparam) == platform::IDCANCEL) {
          platform::post_quit_message(platform::IDCANCEL);
        }
        if (message == host_gone) platform::post_quit_message(0);
        if (message == make_unrecoverable) {
          const int taken = spoil_lock(block.mutex()->native());
          spoiled = true;
          note("unrecoverable " + std::to_string(::getpid()) + " " + std::to_string(taken));
        }
        return 0;
      });
  std::thread([window] {
    const std::string block_file = sync_block_detail::file_for(worker_block_name);
    while (::access(block_file.c_str(), F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::post_message(window, host_gone, 0, 0);
  }).detach();
  const char* forced_state = std::getenv("VELMORA_TEST_WORKER_STATE");
  {
    block_lock lock(*block.mutex());
    block.data()->worker_window = window;
    block.data()->worker_pid = static_cast<std::int32_t>(::getpid());
    block.data()->state = forced_state ? std::atoi(forced_state) : worker_data::running;
    block.condition()->notify_all();
  }
  if (std::getenv("VELMORA_TEST_WORKER_HOLD") != nullptr) {
    block.mutex()->lock();
    note("holding " + std::to_string(::getpid()));
    const std::string block_file = sync_block_detail::file_for(worker_block_name);
    while (::access(block_file.c_str(), F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::_exit(0);
  }
  const int exit_code = platform::run_message_loop();
  if (!spoiled) {
    block_lock lock(*block.mutex());
    if (block.data()->state == worker_data::running) block.data()->state = worker_data::not_running;
    block.data()->worker_window = 0;
    block.condition()->notify_all();
  }
  note("exit " + std::to_string(exit_code));
  return exit_code;
}
