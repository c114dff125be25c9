/*
 * Drives the ring, wait, timed wait and report tasks by hand, calling execute and stop_execute
 * directly with no worker unit in between. Collectors take the place of the push and repush
 * callbacks, so a test can inspect a queued successor or run it itself. A journal records the
 * inner runs and a test_log the log lines. The waits of 7200 seconds are not sat out: a stop or
 * wake must end them, and one that got lost would show as a hang.
 */
#include <gtest/gtest.h>

#include <boost/chrono.hpp>
#include <climits>
#include <future>

#include "core/task/ring_task.h"
#include "core/task/timed_wait_task.h"
#include "core/task/wait_task.h"
#include "tests/core/task/task_test_kit.h"

namespace {

using task_test::journal;
using task_test::test_log;


// Collects what a ring pushes.
struct pushed_tasks {
  std::vector<orvia::task::sptr> tasks;
  // The callback holds a bare pointer to this collector, so the collector must outlive each ring
  // that may still push through it.
  orvia::ring_task::push_fn fn() {
    return [this](const orvia::task::sptr& t) { tasks.push_back(t); };
  }
};

class throwing_task : public orvia::task, public orvia::no_report_task {
 public:
  bool stop_execute(bool) override { return true; }
  bool execute(xlogger_holder*) override { throw std::runtime_error("broken"); }
};

TEST(task_kinds, new_task_is_in_state_zero) {
  orvia::wait_task w(0);
  EXPECT_EQ(w.run_state(), orvia::task::state_new);
}

TEST(task_kinds, wait_task_of_zero_seconds_logs_start_and_end_and_returns) {
  test_log log;
  orvia::wait_task w(0);
  EXPECT_TRUE(w.execute(&log.holder));
  EXPECT_EQ(log.lines->entries(), (std::vector<std::string>{
                                      "[dbg: orvia::wait_task::execute] : wait 0 sec start ......",
                                      "[dbg: orvia::wait_task::execute] : wait 0 sec end",
                                  }));
}

TEST(task_kinds, wait_task_stopped_before_its_wait_begins_ends_at_once) {
  // The worker has taken the task; the stop comes before execute waits.
  orvia::wait_task w(7200);
  // No wait is in progress yet, so the stop has to be remembered; otherwise the next line would
  // sleep for two hours.
  EXPECT_TRUE(w.stop_execute(true));
  EXPECT_TRUE(w.execute(nullptr));
  // A wake ends one wait only: the task can run again.
  EXPECT_TRUE(w.wake());
  EXPECT_TRUE(w.execute(nullptr));
}

TEST(task_kinds, wait_task_stopped_while_waiting_ends) {
  auto w = boost::make_shared<orvia::wait_task>(7200);
  auto run = std::async(std::launch::async, [w] { return w->execute(nullptr); });
  // The stop races with the new thread and may land before or during the wait. Both orders must
  // end the run, so the test needs no sleep to line them up.
  w->stop_execute(true);
  EXPECT_TRUE(run.get());
}

TEST(task_kinds, ring_runs_inner_by_its_count_and_queues_its_successor) {
  // A ring of count 0 does nothing at all. A positive count n runs the inner task once and pushes
  // a ring of n - 1, so 1 still pushes a last ring of 0. The count -1 is handed on unchanged and
  // so repeats without end.
  struct ring_case {
    int count;
    size_t inner_runs;
    size_t pushed;
    int successor_count;  // of the ring pushed, when one is
    size_t lines;
  };
  const ring_case cases[] = {
      {0, 0, 0, 0, 0},
      {1, 1, 1, 0, 1},
      {3, 1, 1, 2, 1},
      {-1, 1, 1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    test_log log;
    auto runs = std::make_shared<journal>();
    pushed_tasks pushed;
    orvia::ring_task ring(pushed.fn(), task_test::noting(runs, "inner"), c.count);
    EXPECT_TRUE(ring.execute(&log.holder));
    EXPECT_EQ(runs->count("inner"), c.inner_runs);
    // Fatal on a mismatch, because tasks[0] is read below.
    ASSERT_EQ(pushed.tasks.size(), c.pushed);
    auto ring_lines = task_test::starting_with(log.lines->entries(), "[dbg: orvia::ring_task::execute] : ");
    EXPECT_EQ(ring_lines.size(), c.lines);
    if (c.lines) {
      EXPECT_EQ(ring_lines[0], "[dbg: orvia::ring_task::execute] : create new ring task ");
    }
    if (c.pushed) {
      auto next = boost::dynamic_pointer_cast<orvia::ring_task>(pushed.tasks[0]);
      ASSERT_TRUE(next);
      EXPECT_EQ(next->count(), c.successor_count);
      EXPECT_EQ(next->run_state(), orvia::task::state_new);
    }
  }
}

TEST(task_kinds, ring_of_count_n_runs_inner_n_times_in_all) {
  auto runs = std::make_shared<journal>();
  pushed_tasks pushed;
  orvia::task::sptr next = boost::make_shared<orvia::ring_task>(pushed.fn(), task_test::noting(runs, "inner"), 3);
  // The counts go 3, 2, 1, 0: three runs of the inner task, then a fourth generation that pushes
  // nothing and ends the loop. The limit of 6 leaves room for surplus runs to show up in the
  // count, yet stops a ring that never runs out.
  for (int generation = 0; generation < 6 && next; ++generation) {
    // Clearing does not destroy the ring about to run, since next shares its ownership.
    pushed.tasks.clear();
    next->execute(nullptr);
    next = pushed.tasks.empty() ? nullptr : pushed.tasks[0];
  }
  EXPECT_EQ(runs->count("inner"), 3u);
}

// The exception leaves execute before the successor is pushed or its log line written, so even an
// endless ring ends at the first failure.
TEST(task_kinds, ring_whose_inner_task_throws_is_not_requeued) {
  test_log log;
  pushed_tasks pushed;
  orvia::ring_task ring(pushed.fn(), boost::make_shared<throwing_task>(), -1);
  EXPECT_THROW(ring.execute(&log.holder), std::runtime_error);
  EXPECT_TRUE(pushed.tasks.empty());
  EXPECT_TRUE(log.lines->entries().empty());
}

TEST(task_kinds, ring_reports_what_its_inner_task_reports) {
  pushed_tasks pushed;
  orvia::ring_task silent(pushed.fn(), boost::make_shared<orvia::wait_task>(0), -1);
  silent.execute(nullptr);
  EXPECT_FALSE(silent.need_report());
  EXPECT_EQ(silent.report(), L"");

  auto inner = boost::make_shared<task_test::reporting_task>();
  orvia::ring_task first(pushed.fn(), inner, -1);
  // This push lands behind the one made by silent, which is why back() below yields the successor
  // of first.
  first.execute(nullptr);
  EXPECT_TRUE(first.need_report());
  EXPECT_EQ(first.report(), L"run 1;");
  // The next generation shares the inner task and its whole stream.
  auto second = boost::dynamic_pointer_cast<orvia::ring_task>(pushed.tasks.back());
  second->execute(nullptr);
  EXPECT_EQ(second->report(), L"run 1;run 2;");
}

// Reading the report must not drain the stream, or the second call would return an empty text.
TEST(task_kinds, report_task_gives_the_same_text_twice_without_new_writes) {
  task_test::reporting_task t;
  t.execute(nullptr);
  EXPECT_EQ(t.report(), L"run 1;");
  EXPECT_EQ(t.report(), L"run 1;");
}

TEST(task_kinds, ring_passes_a_stop_on_to_its_wait_task) {
  pushed_tasks pushed;
  orvia::ring_task ring(pushed.fn(), boost::make_shared<orvia::wait_task>(7200), -1);
  ring.stop_execute(true);
  EXPECT_TRUE(ring.execute(nullptr));  // the wait ended at once
  // The stop cuts the inner wait short but does not cancel the ring: its successor is pushed all
  // the same.
  EXPECT_EQ(pushed.tasks.size(), 1u);
}

// Keeps the target time next to the task, as a repush must hand over both for the wait to be taken
// up again.
struct repushes {
  std::vector<std::pair<std::int64_t, orvia::task::sptr>> calls;
  orvia::timed_wait_task::repush_fn fn() {
    return [this](std::int64_t at, const orvia::task::sptr& t) { calls.emplace_back(at, t); };
  }
};

TEST(task_kinds, timed_wait_task_whose_target_has_passed_runs_its_inner_task_at_once) {
  test_log log;
  auto runs = std::make_shared<journal>();
  repushes repush;
  // Ten seconds in the past makes the target plainly due, whatever whole-second rounding does to
  // the clock.
  orvia::timed_wait_task timed(repush.fn(), task_test::now_s() - 10, task_test::noting(runs, "inner"));
  EXPECT_TRUE(timed.execute(&log.holder));
  EXPECT_EQ(runs->count("inner"), 1u);
  EXPECT_TRUE(repush.calls.empty());
  const auto lines = log.lines->entries();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "[dbg: orvia::timed_wait_task::execute] : wait " + std::to_string(timed.target_s()) + " sec start ......");
  // The priority is the negated target, so an earlier target gets the higher value: 1000 gives
  // -1000 and 2000 gives -2000.
  EXPECT_EQ(timed.priority(), -static_cast<int>(timed.target_s()));
}

TEST(task_kinds, timed_wait_task_stopped_before_it_is_taken_never_runs_its_inner_task) {
  test_log log;
  auto runs = std::make_shared<journal>();
  repushes repush;
  // The target has already passed, so nothing but the stop can keep the inner task from running.
  // The empty log shows that the stop is checked before the start line is written.
  orvia::timed_wait_task timed(repush.fn(), task_test::now_s() - 10, task_test::noting(runs, "inner"));
  timed.stop_execute(true);
  EXPECT_TRUE(timed.execute(&log.holder));
  EXPECT_EQ(runs->count("inner"), 0u);
  EXPECT_TRUE(log.lines->entries().empty());
}

// The argument true ends the task for good, while false merely wakes it to look at the clock
// again. If the later call overwrote the earlier one, this task, already due, would run its inner
// task.
TEST(task_kinds, timed_wait_task_stopped_for_good_stays_stopped) {
  auto runs = std::make_shared<journal>();
  repushes repush;
  orvia::timed_wait_task timed(repush.fn(), task_test::now_s() - 10, task_test::noting(runs, "inner"));
  timed.stop_execute(true);
  timed.stop_execute(false);  // a later "look again" does not undo the stop
  EXPECT_TRUE(timed.execute(nullptr));
  EXPECT_EQ(runs->count("inner"), 0u);
  EXPECT_TRUE(repush.calls.empty());
}

TEST(task_kinds, timed_wait_task_woken_early_repushes_itself_without_holding_its_lock) {
  test_log log;
  auto runs = std::make_shared<journal>();
  auto inner = task_test::noting(runs, "inner");
  const std::int64_t target = task_test::now_s() + 7200;
  // Declared ahead of the callback that uses it and captured by reference. The callback runs
  // inside execute, after the assignment, and a captured copy would be null.
  boost::shared_ptr<orvia::timed_wait_task> timed;
  std::vector<std::pair<std::int64_t, orvia::task::sptr>> calls;
  // The unit's push wakes every current task, this one included: a repush
  // made under the task's own lock would never return.
  timed = boost::make_shared<orvia::timed_wait_task>(
      [&](std::int64_t at, const orvia::task::sptr& t) {
        calls.emplace_back(at, t);
        timed->stop_execute(false);
      },
      target, inner);
  // The wake may come before the wait has begun: it is kept, not lost.
  timed->stop_execute(false);
  // The kept wake ends the wait at once, but the target is still two hours off, so execute hands
  // the inner task back with the same target instead of running it.
  EXPECT_TRUE(timed->execute(&log.holder));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, target);
  EXPECT_EQ(calls[0].second, inner);
  EXPECT_EQ(runs->count("inner"), 0u);
  EXPECT_EQ(
      task_test::starting_with(log.lines->entries(), "[dbg: orvia::timed_wait_task::execute] : create re exec task ")
          .size(),
      1u);
}

TEST(task_kinds, timed_wait_task_stopped_while_waiting_ends_without_running_or_repushing) {
  auto runs = std::make_shared<journal>();
  repushes repush;
  auto timed = boost::make_shared<orvia::timed_wait_task>(repush.fn(), task_test::now_s() + 7200, task_test::noting(runs, "x"));
  auto run = std::async(std::launch::async, [timed] { return timed->execute(nullptr); });
  timed->stop_execute(true);
  EXPECT_TRUE(run.get());
  EXPECT_EQ(runs->count("x"), 0u);
  EXPECT_TRUE(repush.calls.empty());
}

// A signed 64-bit count of nanoseconds ends near 9.2 billion seconds. Both targets lie beyond
// that, so a plain conversion would overflow and could make them look already passed.
TEST(task_kinds, timed_wait_task_far_beyond_the_clocks_range_waits_instead_of_looking_again_at_once) {
  const std::int64_t far_targets[] = {INT64_MAX, 100000000000LL};
  for (const std::int64_t target : far_targets) {
    SCOPED_TRACE(target);
    test_log log;
    auto runs = std::make_shared<journal>();
    repushes repush;
    auto timed = boost::make_shared<orvia::timed_wait_task>(repush.fn(), target, task_test::noting(runs, "x"));
    auto run = std::async(std::launch::async, [&] { return timed->execute(&log.holder); });
    // Stopping before this line appears would take the early exit, which logs nothing, and would
    // say nothing about how a far target is waited for.
    log.lines->wait_for("[dbg: orvia::timed_wait_task::execute] : wait " + std::to_string(target) +
                        " sec start ......");
    timed->stop_execute(true);
    EXPECT_TRUE(run.get());
    EXPECT_TRUE(repush.calls.empty());
    EXPECT_EQ(runs->count("x"), 0u);
    // Still after every target that fits in 32 bits.
    EXPECT_LE(timed->priority(), -INT_MAX);
  }
}

}  // namespace
