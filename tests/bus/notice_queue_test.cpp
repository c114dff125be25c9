// The notice queue of the line under test (line_under_test.h of the test
// binary's folder).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "line_under_test.h"
#include "platform/context/context.h"
#include "tests/support/child_process.h"
#include "tests/support/own_log.h"

namespace {

using orvia::notice_msg;
using orvia::notice_queue;
using orvia::notice_store_svc;

// A process-wide queue over a store published as the environment publishes
// it; each test runs in a process of its own.
class notice_queue_test : public ::testing::Test {
 protected:
  // The store must be published before the first push, because the queue finds it through the
  // context.
  void SetUp() override {
    store = std::make_unique<notice_store_svc>(folder.path() + "/notice_msg.db", nullptr);
    orvia::context::set(L"notice_store_svc", boost::any(store.get()));
  }
  // The queue goes first, then the key, while the store is still alive. The context holds a plain
  // pointer, which would dangle if the key outlived the store.
  void TearDown() override {
    notice_queue::clear_ins();
    orvia::context::erase(L"notice_store_svc");
  }
  int rows() { return store->get_total_cnt(notice_msg::all_notices); }

  // Declared before the store and so destroyed after it: the database is closed by the time its
  // folder goes.
  test_support::temp_folder folder;
  std::unique_ptr<notice_store_svc> store;
};

// The main log's lines, kept for the test to read.
std::shared_ptr<std::vector<std::string>> keep_main_log() {
  // Shared between the logger's destination and the test, so the lines stay readable whichever of
  // them ends first. Call this before the pushes whose lines are to be counted.
  auto lines = std::make_shared<std::vector<std::string>>();
  auto* logger = log_ins(log_def::main_log)->logger;
  logger->get_writer().add_destination(std::make_unique<log_test::kept_lines>(lines));
  logger->flush_cached();
  return lines;
}

// Runs `work` on another thread; false when it has not ended within a
// minute (a deadlock), in which case the thread is left behind.
bool ends(std::function<void()> work) {
  // Shared with the thread, which may outlive this call when the wait runs out.
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  // Detached because joining a deadlocked thread would hang the test as well. An exception leaving
  // the work would end the process.
  std::thread([done, work] {
    work();
    done->set_value();
  }).detach();
  return ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

TEST_F(notice_queue_test, pushes_queue_store_and_signal_in_order) {
  int signals = 0;
  // The slot runs inside push, on the pushing thread, so a plain int is enough here.
  notice_queue::ins()->pushed.connect([&] { ++signals; });
  notice_queue::ins()->push(line_test::make_notice(100, L"cube", L"first"));
  notice_queue::ins()->push(line_test::make_notice(200, L"cube", L"second"));
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(notice_queue::ins()->store(), store.get());
  EXPECT_EQ(notice_queue::ins()->top()->title, L"first");
  // Asked twice, since top must leave the entry in place and pop alone removes it.
  EXPECT_EQ(notice_queue::ins()->top()->title, L"first");
  notice_queue::ins()->pop();
  EXPECT_EQ(notice_queue::ins()->top()->title, L"second");
  notice_queue::ins()->pop();
  EXPECT_TRUE(notice_queue::ins()->empty());
  EXPECT_EQ(rows(), 2);  // the store keeps what the queue forgets
}

TEST_F(notice_queue_test, pop_and_top_on_an_empty_queue_do_nothing) {
  notice_queue::ins()->pop();
  EXPECT_TRUE(notice_queue::ins()->empty());
  EXPECT_EQ(notice_queue::ins()->top(), nullptr);
}

// A push after close is dropped whole: no entry, no row and no signal.
TEST_F(notice_queue_test, a_closed_queue_stores_nothing) {
  int signals = 0;
  notice_queue::ins()->pushed.connect([&] { ++signals; });
  notice_queue::ins()->close();
  notice_queue::ins()->push(line_test::make_notice(100, L"cube", L"late"));
  EXPECT_TRUE(notice_queue::ins()->empty());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(signals, 0);
}

TEST_F(notice_queue_test, an_empty_notice_pointer_is_ignored_and_logged) {
  const auto log = keep_main_log();
  int signals = 0;
  notice_queue::ins()->pushed.connect([&] { ++signals; });
  notice_queue::ins()->push(boost::shared_ptr<notice_msg>());
  EXPECT_TRUE(notice_queue::ins()->empty());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(signals, 0);
  // Checked with ASSERT before the first line is read. Exactly one line also shows that the null
  // pointer was not reported a second time by the store.
  ASSERT_EQ(log->size(), 1u);
  EXPECT_NE((*log)[0].find("[err: orvia::notice_queue::push] : an empty notice pointer"), std::string::npos)
      << (*log)[0];
}

TEST_F(notice_queue_test, clear_ins_then_ins_gives_an_open_empty_queue) {
  notice_queue::ins()->push(line_test::make_notice(100, L"cube", L"a"));
  notice_queue::ins()->close();
  notice_queue::clear_ins();
  // Reads the static pointer itself, because ins() would create a new queue and hide the cleared
  // state.
  EXPECT_EQ(notice_queue::_s_ptr, nullptr);
  EXPECT_TRUE(notice_queue::ins()->empty());
  // The closed flag belongs to the dropped queue, so the new one accepts pushes again.
  EXPECT_FALSE(notice_queue::ins()->is_closed());
  notice_queue::ins()->push(line_test::make_notice(100, L"cube", L"b"));
  EXPECT_EQ(notice_queue::ins()->top()->title, L"b");
}

TEST_F(notice_queue_test, four_threads_pushing_100_each_give_400_entries_rows_and_signals) {
  // Atomic because the slot runs on whichever of the four threads is pushing.
  std::atomic<int> signals{0};
  notice_queue* queue = notice_queue::ins();
  queue->pushed.connect([&] { ++signals; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([queue, t] {
      // The threads reuse the numbers 0 to 99, so each number comes four times. The store must
      // still add a row for each push, giving 4 x 100.
      for (int n = 0; n < 100; ++n) queue->push(line_test::make_notice(n, L"cube", std::to_wstring(t)));
    });
  }
  for (auto& thread : threads) thread.join();
  int entries = 0;
  while (!queue->empty()) {
    queue->pop();
    ++entries;
  }
  EXPECT_EQ(entries, 400);
  EXPECT_EQ(rows(), 400);
  EXPECT_EQ(signals.load(), 400);
}

TEST_F(notice_queue_test, pushed_fires_after_the_queue_lock_is_released) {
  notice_queue* queue = notice_queue::ins();
  std::wstring seen;
  bool was_empty = true;
  // The slot calls back into the queue. If push still held its lock here, the first of these calls
  // could wait forever, which is why the push runs inside ends().
  queue->pushed.connect([&] {
    // A listener that reads the queue it was told about.
    was_empty = queue->empty();
    seen = queue->top()->title;
    queue->pop();
  });
  EXPECT_TRUE(ends([&] { queue->push(line_test::make_notice(100, L"cube", L"read in the slot")); }));
  EXPECT_FALSE(was_empty);
  EXPECT_EQ(seen, L"read in the slot");
  EXPECT_TRUE(queue->empty());
}

TEST_F(notice_queue_test, store_failure_in_push_is_logged_and_the_notice_is_kept) {
  const auto log = keep_main_log();
  notice_queue* queue = notice_queue::ins();
  int signals = 0;
  queue->pushed.connect([&] { ++signals; });

  // A store whose table has gone: the insert fails.
  CppSQLite3DB raw;
  // A second connection drops the table behind the store's back, so the store object is intact and
  // its insert fails.
  raw.open(folder.path() + "/notice_msg.db");
  raw.exec_dml("drop table notice_msg;");
  EXPECT_TRUE(ends([&] { queue->push(line_test::make_notice(100, L"cube", L"kept")); }));
  // No store published at all.
  orvia::context::erase(L"notice_store_svc");
  // The second kind of failure: the lookup finds no store. In both cases the notice is still
  // queued and signalled, so a listener gets it although it has no row.
  EXPECT_TRUE(ends([&] { queue->push(line_test::make_notice(200, L"cube", L"kept too")); }));

  EXPECT_EQ(signals, 2);
  EXPECT_EQ(queue->top()->title, L"kept");
  queue->pop();
  EXPECT_EQ(queue->top()->title, L"kept too");
  // One line for each failed push, in the order of the pushes.
  ASSERT_EQ(log->size(), 2u);
  EXPECT_NE((*log)[0].find("[err: orvia::notice_queue::push] : the notice store failed"), std::string::npos);
  EXPECT_NE((*log)[0].find("no such table: notice_msg"), std::string::npos) << (*log)[0];
  EXPECT_NE((*log)[1].find("no notice store"), std::string::npos) << (*log)[1];
}

TEST_F(notice_queue_test, ins_is_safe_when_first_called_from_two_threads) {
  // Starts from no queue, so that the threads compete to create it.
  notice_queue::clear_ins();
  std::atomic<bool> go{false};
  // Each of the eight threads writes its own element, so the vector needs no lock.
  std::vector<notice_queue*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // The threads spin until the flag is set, so that their calls to ins() fall as close
      // together as possible.
      while (!go.load()) {
      }
      seen[t] = notice_queue::ins();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  for (auto* queue : seen) EXPECT_EQ(queue, seen[0]);
  // The queue the threads were given is also the one that stays in place, not a loser of the race.
  EXPECT_EQ(notice_queue::_s_ptr, seen[0]);
}

TEST_F(notice_queue_test, kept_data_goes_under_a_generated_key) {
  // Without a key argument the queue makes one up and returns it; the caller must keep it, as it
  // is the way back to the value.
  const std::wstring key = notice_queue::ins()->keep_sig_data(42);
  EXPECT_NE(key.find(L'|'), std::wstring::npos);
  EXPECT_EQ(boost::any_cast<int>(notice_queue::ins()->find_sig_data(key)), 42);
}

}  // namespace
