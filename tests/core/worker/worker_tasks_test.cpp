// The worker tasks against the test worker program (test_worker.cpp), a real
// second process started from this binary's folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "bus/brenmar/neo.h"
#include "common/log_setup.h"
#include "core/worker/close_worker_task.h"
#include "core/worker/syn_conf_task.h"
#include "core/worker/worker_admin_task.h"
#include "platform/process.h"
#include "platform/winmsg/window_messages.h"
#include "tests/support/child_process.h"
#include "tests/support/hang_guard.h"

using namespace orvia;
// Scoped guard over the block's mutex: taken by the constructor, given back at the end of the
// scope.
typedef platform::process_shared_lock block_lock;

namespace {

static_assert(std::is_abstract<syn_conf_task>::value, "syn_conf_task stays abstract");

// Waits (up to 20 s) until `done` holds, running this process's messages.
bool eventually(const std::function<bool()>& done) {
  // The steady clock keeps the limit unaffected by changes of the system time. The condition is
  // tested before the limit, so one that already holds returns true at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Messages posted to windows of this process are handled just when its message queue is run,
    // so a condition that depends on them would otherwise never come true.
    platform::dispatch_ready_messages(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The lines the test worker wrote.
std::vector<std::string> worker_runs() {
  // HOME must be set, as a null pointer cannot make a string. The log is read anew on each call,
  // and the exact counts below need a HOME without lines from an earlier test.
  std::istringstream in(test_support::read_file(std::string(std::getenv("HOME")) + "/worker_runs.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The process's main log, into `file` only.
void main_log_into(const std::string& file) {
  log_setup_options options;
  options.file = platform::utf8_to_wide(file);
  options.console = false;
  options.debugger = false;
  setup_log(log_def::main_log, options);
}

// Counts by prefix, so "exit 2" would match "exit 25" as well. A line shorter than the prefix
// compares unequal and is not counted.
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const auto& line : lines) count += line.compare(0, prefix.size(), prefix) == 0;
  return count;
}

// The host's side of the shared block. Tasks get a pointer to master, so declare this before them:
// it is then destroyed after them. Each accessor takes the lock, and so must not be called by a
// thread already holding it.
struct worker_block {
  sync_master<worker_data> master{worker_block_name};

  std::int32_t state() {
    block_lock lock(*master.mutex());
    return master.data()->state;
  }
  // State and window change under one lock, so a task taking the lock never sees the new state
  // with the old window. The stored pid is left as it was.
  void set(std::int32_t state, platform::HWND window) {
    block_lock lock(*master.mutex());
    master.data()->state = state;
    master.data()->worker_window = window;
  }
  std::int32_t worker_pid() {
    block_lock lock(*master.mutex());
    return master.data()->worker_pid;
  }
};

// A window of this process standing in for the worker's; counts IDCANCELs.
struct stand_in_window {
  // The window's handler keeps this object's address, so the object must stay where it was
  // created. The count rises when the messages are dispatched, not when they are posted.
  int cancels = 0;
  platform::HWND handle = platform::create_window(
      L"", [this](platform::HWND, platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam) {
        // Compares the whole wparam and wants lparam 0, which is stricter than the test worker,
        // where the low word of wparam decides.
        if (message == platform::WM_COMMAND && wparam == platform::IDCANCEL && lparam == 0) ++cancels;
        return platform::LRESULT{0};
      });
};

TEST(worker_admin_task, no_second_worker_while_the_last_one_lives) {
  ::setenv("VELMORA_TEST_WORKER_STATE", "0", 1);  // the worker never says it runs
  worker_block block;
  worker_admin_task task(&block.master);
  ASSERT_TRUE(task.execute(nullptr));
  ASSERT_NE(task.last_worker_pid(), 0);
  // The worker stores its window before its pid under the same lock, so a pid other than 0 also
  // means that the window can be posted to below.
  ASSERT_TRUE(eventually([&] { return block.worker_pid() != 0; }));
  // State 0 alone would call for a start; these calls must notice that the last worker's process
  // is still alive.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(task.execute(nullptr));
  EXPECT_EQ(count_prefix(worker_runs(), "start "), 1) << "state 0 started the worker exactly once";
  EXPECT_EQ(block.worker_pid(), task.last_worker_pid());

  // Once that worker has ended, state 0 starts the next one.
  const long first = task.last_worker_pid();
  ASSERT_TRUE(platform::post_message(block.master.data()->worker_window, platform::WM_COMMAND, platform::IDCANCEL, 0));
  ASSERT_TRUE(eventually([&] { return !platform::process_alive(first); }));
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_NE(task.last_worker_pid(), first);
  // Waiting for a pid other than 0 would not do here: the first worker leaves its pid in the
  // block, so the wait is for the new one to replace it.
  ASSERT_TRUE(eventually([&] { return block.worker_pid() == task.last_worker_pid(); }));
  EXPECT_EQ(count_prefix(worker_runs(), "start "), 2);
  // Ends the second worker too and waits for it, so that no process outlives the test.
  platform::post_message(block.master.data()->worker_window, platform::WM_COMMAND, platform::IDCANCEL, 0);
  EXPECT_TRUE(eventually([&] { return !platform::process_alive(task.last_worker_pid()); }));
}

TEST(worker_admin_task, state_1_blocks_execute_until_stop_execute_sets_state_2) {
  worker_block block;
  // No worker process exists here; the state written by hand is enough to make execute wait.
  block.set(worker_data::running, 0);
  worker_admin_task task(&block.master);
  std::atomic<bool> returned{false};
  std::thread runner([&] {
    task.execute(nullptr);
    returned = true;
  });
  // Gives the runner time to reach its wait. A return within these 200 ms would show in the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned.load()) << "execute waits while the worker runs";
  EXPECT_TRUE(task.stop_execute(true));
  runner.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(block.state(), worker_data::stop_asked);

  // After the stop nothing is started, even from state 0.
  block.set(worker_data::not_running, 0);
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_EQ(task.last_worker_pid(), 0);
  EXPECT_TRUE(task.stop_execute(true));
  EXPECT_EQ(block.state(), worker_data::not_running) << "a second stop does nothing";
}

TEST(worker_admin_task, signal_10_with_state_1_closes_the_worker_across_processes) {
  ::unsetenv("VELMORA_TEST_WORKER_STATE");
  worker_block block;
  worker_admin_task task(&block.master);
  ASSERT_TRUE(task.execute(nullptr));
  // execute returns once the process is started, before the worker has opened the block, so the
  // pid and window checks must wait for state 1.
  ASSERT_TRUE(eventually([&] { return block.state() == worker_data::running; }));
  const long worker = task.last_worker_pid();
  EXPECT_EQ(block.worker_pid(), worker);
  EXPECT_EQ(platform::window_process_id(block.master.data()->worker_window), static_cast<unsigned long>(worker));
  EXPECT_EQ(platform::find_window(L"Velmora_worker"), block.master.data()->worker_window);

  // The task is connected to the hub by its constructor. The signal carries no cube here, as
  // closing the worker depends on the block's state alone.
  neo::ins()->cube_installed(nullptr);
  EXPECT_TRUE(eventually([&] { return !platform::process_alive(worker); })) << "the worker ended";
  // IDCANCEL is 2 and the worker passes it on as its exit code; ending because the block file is
  // gone would give "exit 0".
  EXPECT_EQ(count_prefix(worker_runs(), "exit 2"), 1) << "through IDCANCEL";
  EXPECT_EQ(block.state(), worker_data::not_running);
}

TEST(worker_admin_task, signal_8_with_state_0_posts_nothing) {
  worker_block block;
  stand_in_window window;
  worker_admin_task task(&block.master);
  const struct {
    std::int32_t state;
    std::function<void()> fire;
    int cancels;
  } cases[] = {
      {worker_data::not_running, [] { neo::ins()->cube_removed(nullptr); }, 0},
      {worker_data::not_running, [] { neo::ins()->cube_installed(nullptr); }, 0},
      {worker_data::not_running, [] { neo::ins()->stop_request(); }, 0},
      {worker_data::running, [] { neo::ins()->cube_removed(nullptr); }, 1},
      {worker_data::stop_asked, [] { neo::ins()->stop_request(); }, 1},
  };
  // Each row sets the state, fires one signal and counts. State 0 must give no message; states 1
  // and 2 must give one.
  for (const auto& each : cases) {
    window.cancels = 0;
    block.set(each.state, window.handle);
    each.fire();
    // A post just queues the message, so the count stays 0 until this dispatch runs the handler.
    platform::dispatch_ready_messages(nullptr);
    EXPECT_EQ(window.cancels, each.cancels) << "state " << each.state;
  }
}

TEST(worker_admin_task, hub_connections_end_with_the_task) {
  worker_block block;
  stand_in_window window;
  block.set(worker_data::running, window.handle);
  {
    worker_admin_task task(&block.master);
    neo::ins()->cube_removed(nullptr);
  }
  // The single expected message is the one from inside the scope above. Had a connection outlived
  // the task, these two signals would use a destroyed object or raise the count.
  neo::ins()->cube_removed(nullptr);
  neo::ins()->stop_request();
  platform::dispatch_ready_messages(nullptr);
  EXPECT_EQ(window.cancels, 1);
}

TEST(worker_admin_task, post_to_a_worker_window_that_no_longer_exists_is_logged) {
  test_support::temp_folder logs;
  main_log_into(logs.path() + "/main.log");
  worker_block block;
  // Creating and destroying a window yields a handle that is not 0 but names no window, so the
  // post is tried and fails.
  const platform::HWND gone = platform::create_window(L"", nullptr);
  platform::destroy_window(gone);
  block.set(worker_data::running, gone);
  worker_admin_task task(&block.master);
  neo::ins()->stop_request();
  const std::string log = test_support::read_file(logs.path() + "/main.log");
  EXPECT_NE(log.find("orvia::worker_admin_task::close_worker"), std::string::npos) << log;
  EXPECT_NE(log.find("cannot post IDCANCEL to the worker window " + std::to_string(gone)), std::string::npos) << log;
}

// A worker killed while it holds the block's lock: the kernel does not
// release a plain process-shared mutex, so everything that takes the lock
// after it would wait for ever.
TEST(worker_admin_task, worker_killed_holding_the_block_lock_blocks_neither_close_nor_execute_nor_stop) {
  ::unsetenv("VELMORA_TEST_WORKER_STATE");
  ::setenv("VELMORA_TEST_WORKER_HOLD", "1", 1);
  worker_block block;
  worker_admin_task task(&block.master);
  ASSERT_TRUE(task.execute(nullptr));
  const long worker = task.last_worker_pid();
  ASSERT_NE(worker, 0);
  // The worker writes this line after taking the lock, so the kill that follows is certain to hit
  // it while it holds the lock.
  ASSERT_TRUE(eventually([&] { return count_prefix(worker_runs(), "holding ") == 1; }));
  ASSERT_EQ(::kill(static_cast<pid_t>(worker), SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return !platform::process_alive(worker); }));
  ::unsetenv("VELMORA_TEST_WORKER_HOLD");

  const auto limit = std::chrono::seconds(20);
  test_support::must_finish_within(limit, "close_worker", [&] { task.close_worker(); });
  // The worker said it runs before it died: execute waits on the condition
  // until the stop wakes it.
  std::thread runner([&] { task.execute(nullptr); });
  // The stop may come before or after the runner begins to wait; execute must return in both
  // orders.
  test_support::must_finish_within(limit, "stop_execute", [&] { task.stop_execute(true); });
  test_support::must_finish_within(limit, "execute woken by the stop", [&] { runner.join(); });
  EXPECT_EQ(block.state(), worker_data::stop_asked);
}

// True when the thread `tid` of this process sleeps in the futex call (a
// wait on a condition or a lock).
bool waits_in_futex(long tid) {
  // For a blocked thread this file begins with the number of its system call, for example "202 "
  // for futex on x86-64. The space in the prefix keeps 202 from matching a longer number.
  const std::string call = test_support::read_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  return call.rfind(std::to_string(SYS_futex) + " ", 0) == 0;
}

// The worker is a separate program with its own copy of this constant, so both must be changed
// together.
constexpr platform::UINT make_unrecoverable = platform::WM_USER + 2;  // test_worker.cpp

// A worker that found the block's lock holder dead and gave the lock back
// without making it usable again leaves it unrecoverable: every later take
// fails. The stop still ends a waiting execute, and execute returns.
TEST(worker_admin_task, unrecoverable_block_lock_lets_the_stop_wake_the_waiter_and_execute_return) {
  ::unsetenv("VELMORA_TEST_WORKER_STATE");
  ::unsetenv("VELMORA_TEST_WORKER_HOLD");
  test_support::temp_folder logs;
  main_log_into(logs.path() + "/main.log");
  worker_block block;
  worker_admin_task task(&block.master);
  ASSERT_TRUE(task.execute(nullptr));
  ASSERT_TRUE(eventually([&] { return block.state() == worker_data::running; }));
  const long worker = task.last_worker_pid();
  // Read while the block's lock still works, and kept for the posts that follow.
  const platform::HWND window = block.master.data()->worker_window;

  // execute waits on the condition while the worker runs.
  std::atomic<long> runner_tid{0};
  std::thread runner([&] {
    runner_tid = static_cast<long>(::syscall(SYS_gettid));
    task.execute(nullptr);
  });
  // execute must already be asleep when the lock is spoiled; otherwise it could fail at taking the
  // lock and the wake would go untested. The test for 0 comes first because the runner may not
  // have stored its id yet.
  ASSERT_TRUE(eventually([&] { return runner_tid != 0 && waits_in_futex(runner_tid); }));
  ASSERT_TRUE(platform::post_message(window, make_unrecoverable, 0, 0));
  ASSERT_TRUE(eventually([&] { return count_prefix(worker_runs(), "unrecoverable ") == 1; }));
  // EOWNERDEAD shows that the worker got the lock from its dead holder. Unlocking it then without
  // pthread_mutex_consistent is what makes later takes fail.
  EXPECT_EQ(count_prefix(worker_runs(), "unrecoverable " + std::to_string(worker) + " " + std::to_string(EOWNERDEAD)), 1);

  const auto limit = std::chrono::seconds(60);
  test_support::must_finish_within(limit, "stop_execute on an unrecoverable lock", [&] { task.stop_execute(true); });
  test_support::must_finish_within(limit, "execute woken by the stop", [&] { runner.join(); });
  // Read atomically without the lock, because block.state() would have to take the lock that can
  // no longer be taken.
  EXPECT_EQ(__atomic_load_n(&block.master.data()->state, __ATOMIC_ACQUIRE), worker_data::stop_asked);
  EXPECT_TRUE(task.stop_execute(true)) << "a second stop does nothing";

  // A task that meets the lock so: execute logs and returns, and starts no worker.
  worker_admin_task second(&block.master);
  // With state 0 and no worker of its own, this task would start one if it got past the lock, so a
  // pid of 0 below shows that it gave up there.
  __atomic_store_n(&block.master.data()->state, static_cast<std::int32_t>(worker_data::not_running), __ATOMIC_RELEASE);
  bool returned = false;
  test_support::must_finish_within(limit, "execute on an unrecoverable lock", [&] { returned = second.execute(nullptr); });
  EXPECT_TRUE(returned);
  EXPECT_EQ(second.last_worker_pid(), 0);
  const std::string log = test_support::read_file(logs.path() + "/main.log");
  EXPECT_NE(log.find("orvia::worker_admin_task::execute"), std::string::npos) << log;
  EXPECT_NE(log.find("orvia::worker_admin_task::stop_execute"), std::string::npos) << log;
  EXPECT_NE(log.find("the worker block's lock cannot be taken"), std::string::npos) << log;

  // The worker's message loop does not need the block's lock, so it can still be told to end.
  // Having spoiled the lock, it leaves the block untouched, so its final state is not checked.
  ASSERT_TRUE(platform::post_message(window, platform::WM_COMMAND, platform::IDCANCEL, 0));
  EXPECT_TRUE(eventually([&] { return !platform::process_alive(worker); }));
}

TEST(close_worker_task, posts_cancel_to_the_worker_window_whatever_the_state) {
  worker_block block;
  stand_in_window window;
  // State 0 would keep worker_admin_task's signals from posting; this task must post all the same.
  block.set(worker_data::not_running, window.handle);
  sync_slaver<worker_data> slaver(worker_block_name);
  close_worker_task task(&slaver);
  close_worker_task copy(task);
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_TRUE(copy.execute(nullptr));
  EXPECT_TRUE(task.stop_execute(true));
  platform::dispatch_ready_messages(nullptr);
  // One message from the task and one from its copy, which uses the same slaver; stop_execute adds
  // none.
  EXPECT_EQ(window.cancels, 2);
}

}  // namespace
