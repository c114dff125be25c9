/*
 * Checks the FIFO queue and the priority queue that tasks pass through: the order in which items
 * come out, what an empty queue answers, and what ends a blocking call. Items are shared pointers,
 * so a test can compare identity as well as content. The order tests push a known sequence, drain
 * it with pop until that answers false, and compare what came out. Calls expected to block run on
 * a second thread while the test thread pushes, pops or notifies; a lost wake-up therefore shows
 * as a test that hangs, not as a failed expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>
#include <future>
#include <string>
#include <vector>

#include "core/task/normal_safe_queue.h"
#include "core/task/priority_safe_queue.h"
#include "core/task/timed_wait_task.h"
#include "core/task/wait_task.h"

namespace {

typedef boost::shared_ptr<std::string> text_ptr;

text_ptr text(const char* t) { return boost::make_shared<std::string>(t); }

// An item with an explicit priority; the name plays no part in priority() and serves to tell items
// of equal rank apart.
struct ranked {
  int rank;
  std::string name;
  int priority() const { return rank; }
};
typedef boost::shared_ptr<ranked> ranked_ptr;

// Runs `call` on a thread of its own and nudges it with `nudge` until it
// returns (the nudge may come before the call blocks, so it is repeated).
template <class R>
R call_while_nudging(std::function<R()> call, std::function<void()> nudge) {
  // The async policy is needed: a deferred call would never report ready, and the loop would nudge
  // for ever. The nudge can run several times, so it must be harmless when repeated.
  auto result = std::async(std::launch::async, call);
  while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) nudge();
  return result.get();
}

TEST(safe_queue, normal_queue_takes_first_pushed_first) {
  orvia::normal_safe_queue<text_ptr> queue;
  for (const char* t : {"a", "b", "c"}) queue.push(text(t));
  // Looking at the front must not take the item: the drain below still has to yield "a" first.
  EXPECT_EQ(*queue.front(), "a");
  std::string order;
  text_ptr out;
  while (queue.pop(out)) order += *out;
  EXPECT_EQ(order, "abc");
  EXPECT_TRUE(queue.empty());
}

TEST(safe_queue, priority_queue_takes_greatest_first_and_keeps_push_order_for_ties) {
  struct order_case {
    const char* name;
    std::vector<ranked> pushed;
    const char* taken;
  };
  // In "mixed", the two sevens come out first in push order (B, D), then the two twos (A, C), then
  // -3 (E), which gives BDACE.
  const order_case cases[] = {
      {"equal priorities", {{5, "A"}, {5, "B"}, {5, "C"}}, "ABC"},
      {"later and greater first", {{1, "A"}, {1, "B"}, {9, "C"}}, "CAB"},
      {"mixed", {{2, "A"}, {7, "B"}, {2, "C"}, {7, "D"}, {-3, "E"}}, "BDACE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvia::priority_safe_queue<ranked_ptr> queue;
    for (const auto& r : c.pushed) queue.push(boost::make_shared<ranked>(r));
    EXPECT_EQ(queue.front()->name, std::string(1, c.taken[0]));
    std::string taken;
    ranked_ptr out;
    while (queue.pop(out)) taken += out->name;
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(safe_queue, priority_queue_of_tasks_takes_earliest_timed_task_first_and_plain_tasks_last) {
  orvia::priority_safe_queue<orvia::task::sptr> queue;
  auto none = [](std::int64_t, const orvia::task::sptr&) {};
  auto inner = boost::make_shared<orvia::wait_task>(0);
  auto plain = boost::make_shared<orvia::wait_task>(0);
  auto late = boost::make_shared<orvia::timed_wait_task>(none, 2000000000, inner);
  auto early = boost::make_shared<orvia::timed_wait_task>(none, 1000000000, inner);
  // Pushed in exactly the reverse of the expected order, so a queue that ignored priorities would
  // fail on the first item.
  queue.push(plain);
  queue.push(late);
  queue.push(early);
  std::vector<orvia::task::sptr> taken;
  orvia::task::sptr out;
  while (queue.pop(out)) taken.push_back(out);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0], early);
  EXPECT_EQ(taken[1], late);
  EXPECT_EQ(taken[2], plain);
}

TEST(safe_queue, priority_queue_orders_timed_tasks_after_2038_by_their_full_target) {
  struct order_case {
    const char* name;
    std::vector<std::int64_t> pushed;  // target times, in push order
  };
  // 2147483647 is the largest signed 32-bit value. If targets were narrowed to 32 bits, 2147483648
  // would typically wrap to a negative number and come out ahead of 1000000000.
  const order_case cases[] = {
      {"all after 2038", {4102444800LL, 2524608000LL, 2147483648LL, 3000000000LL}},
      {"across 2038", {2147483648LL, 2147483647LL, 2147483649LL, 1000000000LL}},
      {"the ends of the range", {INT64_MAX, 2147483650LL, INT64_MIN, -5}},
  };
  auto none = [](std::int64_t, const orvia::task::sptr&) {};
  auto inner = boost::make_shared<orvia::wait_task>(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvia::priority_safe_queue<orvia::task::sptr> queue;
    for (std::int64_t target : c.pushed) queue.push(boost::make_shared<orvia::timed_wait_task>(none, target, inner));
    std::vector<std::int64_t> taken;
    orvia::task::sptr out;
    while (queue.pop(out)) taken.push_back(boost::dynamic_pointer_cast<orvia::timed_wait_task>(out)->target_s());
    // The targets within a case are distinct, so plain sorting gives one possible order and ties
    // don't matter.
    std::vector<std::int64_t> earliest_first = c.pushed;
    std::sort(earliest_first.begin(), earliest_first.end());
    EXPECT_EQ(taken, earliest_first);
  }
}

TEST(safe_queue, pop_on_empty_queue_answers_false_and_leaves_its_argument) {
  orvia::normal_safe_queue<text_ptr> normal;
  orvia::priority_safe_queue<ranked_ptr> priority;
  // The arguments start out non-null, so that a failed pop which cleared them would be noticed.
  text_ptr kept = text("kept");
  auto kept_rank = boost::make_shared<ranked>(ranked{1, "kept"});
  text_ptr out = kept;
  ranked_ptr out_rank = kept_rank;
  EXPECT_FALSE(normal.pop(out));
  EXPECT_FALSE(priority.pop(out_rank));
  EXPECT_EQ(out, kept);
  EXPECT_EQ(out_rank, kept_rank);
  EXPECT_FALSE(normal.front());
}

TEST(safe_queue, wait_answers_false_when_notified_empty_and_true_after_a_push) {
  orvia::normal_safe_queue<text_ptr> queue;
  EXPECT_FALSE(call_while_nudging<bool>([&] { return queue.wait(); }, [&] { queue.notify(); }));
  EXPECT_TRUE(call_while_nudging<bool>([&] { return queue.wait(); }, [&] { queue.push(text("x")); }));
  EXPECT_TRUE(queue.wait());  // an item is there: at once
}

TEST(safe_queue, wait_empty_returns_only_after_the_last_pop) {
  orvia::normal_safe_queue<text_ptr> queue;
  queue.wait_empty();  // empty: at once
  queue.push(text("a"));
  queue.push(text("b"));
  auto emptied = std::async(std::launch::async, [&] { queue.wait_empty(); });
  text_ptr out;
  ASSERT_TRUE(queue.pop(out));
  EXPECT_FALSE(queue.empty());
  ASSERT_TRUE(queue.pop(out));
  // Returns only once the waiter has, whether it began waiting before the pops or found the queue
  // already empty.
  emptied.get();
  EXPECT_TRUE(queue.empty());
}

TEST(safe_queue, stop_between_check_and_wait_is_never_lost) {
  orvia::normal_safe_queue<text_ptr> queue;
  std::atomic<bool> running{false};
  // The stop came before the call: no wait at all.
  EXPECT_FALSE(queue.wait_while_running(running));
  // The stop comes while the waiter may be anywhere between its own test and
  // its wait: clearing the flag and notifying once is enough.
  for (int i = 0; i < 200; ++i) {
    running = true;
    auto waiter = std::async(std::launch::async, [&] { return queue.wait_while_running(running); });
    // The flag must be cleared before the notify. The other way round, the waiter could wake,
    // still see true and sleep again with no further notify to come. The queue stays empty
    // throughout the loop, so only the stop can end the wait.
    running = false;
    queue.notify();
    EXPECT_FALSE(waiter.get());
  }
  running = true;
  queue.push(text("x"));
  EXPECT_TRUE(queue.wait_while_running(running));
}

// A queue of its own that derives from the FIFO queue, as the notice queue
// does, and counts what is pushed.
class push_counting_queue : public orvia::normal_safe_queue<text_ptr> {
 public:
  void push(const text_ptr& item) override {
    orvia::normal_safe_queue<text_ptr>::push(item);
    ++pushed;
  }
  int pushed = 0;
};

TEST(safe_queue, normal_queue_can_be_derived_and_used_through_its_interface) {
  push_counting_queue derived;
  // Pushing through the base interface shows that the call reaches the override: the count becomes
  // 2, while pop still finds the items in the inherited storage.
  orvia::safe_queue<text_ptr>& queue = derived;
  queue.push(text("a"));
  queue.push(text("b"));
  EXPECT_EQ(derived.pushed, 2);
  text_ptr out;
  ASSERT_TRUE(queue.pop(out));
  EXPECT_EQ(*out, "a");
}

}  // namespace
