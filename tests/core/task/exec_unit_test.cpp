#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/chrono.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "common/orvia_err.h"
#include "core/task/normal_safe_queue.h"
#include "core/task/ring_task.h"
#include "core/task/task_exec_unit.h"
#include "core/task/timed_task_exec_unit.h"
#include "core/task/wait_task.h"
#include "platform/context/context.h"
#include "tests/core/task/task_test_kit.h"

namespace {

using task_test::journal;
using task_test::noting;
using task_test::test_log;

const std::string kOver = "[dbg: orvia::queue_worker::operator ()] : task over";
const std::string kNew = "[dbg: orvia::queue_worker::operator ()] : execute  new  task";


// The worker's lines only, without the tasks' own.
std::vector<std::string> worker_lines(const std::shared_ptr<journal>& lines) {
  std::vector<std::string> found;
  for (const auto& l : lines->entries()) {
    if (l.find("orvia::queue_worker::operator ()] : ") != std::string::npos) found.push_back(l);
  }
  return found;
}

TEST(exec_unit, two_workers_stay_alive_when_fed_one_task_at_a_time) {
  test_log log;
  orvia::task_exec_unit unit;
  unit.start(nullptr, &log.holder, 2);
  auto runs = std::make_shared<journal>();
  for (size_t i = 1; i <= 20; ++i) {
    unit.push(noting(runs, "t"));
    runs->wait_for("t", i);
  }
  EXPECT_EQ(unit.thread_count(), 2u);
  unit.stop();
  unit.join();
  EXPECT_EQ(runs->count("t"), 20u);
}

TEST(exec_unit, worker_binds_its_units_log_to_the_thread_as_xlog) {
  test_log log;
  auto runs = std::make_shared<journal>();
  orvia::task_exec_unit unit;
  unit.push(noting(runs, "t", [&] {
    const bool bound = orvia::thread_context::has(L"xlog") &&
                       boost::any_cast<xlogger_holder*>(orvia::thread_context::get(L"xlog")) == &log.holder;
    runs->note(bound ? "bound" : "not bound");
  }));
  unit.start(nullptr, &log.holder, 1);
  runs->wait_for("t");
  unit.stop();
  unit.join();
  EXPECT_EQ(runs->count("bound"), 1u);
}

TEST(exec_unit, task_that_throws_is_logged_and_the_next_task_runs) {
  struct failure_case {
    const char* name;
    std::function<void()> body;
    std::string logged;  // what the error line contains
  };
  const failure_case cases[] = {
      {"std::exception", [] { throw std::runtime_error("disk full"); }, "] : disk full"},
      {"orvia_err", [] { throw orvia::run_err(L"own words"); }, "orvia::run_err"},
      {"anything else", [] { throw 7; }, "] : UNKnow Err!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_log log;
    auto runs = std::make_shared<journal>();
    auto failing = noting(runs, "failing", c.body);
    orvia::task_exec_unit unit;
    unit.push(failing);
    unit.push(noting(runs, "next"));
    unit.start(nullptr, &log.holder, 1);
    runs->wait_for("next");
    unit.wait_idle();
    unit.stop();
    unit.join();
    const auto lines = worker_lines(log.lines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], kNew);
    EXPECT_EQ(lines[1].rfind("[err: orvia::queue_worker::operator ()] : ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(c.logged), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], kOver);
    EXPECT_EQ(failing->run_state(), orvia::task::state_running);
  }
}

// A reporting task that asks to be skipped.
class skipped_task : public task_test::reporting_task {
 public:
  int run_state() override { return state_skip; }
  bool execute(xlogger_holder* log) override {
    ++runs;
    return task_test::reporting_task::execute(log);
  }
  std::atomic<int> runs{0};
};

TEST(exec_unit, skipped_task_is_taken_not_run_still_reported_and_over) {
  test_log log;
  auto skipped = boost::make_shared<skipped_task>();
  auto reporting = boost::make_shared<task_test::reporting_task>();
  orvia::task_exec_unit unit;
  unit.push(skipped);
  unit.push(reporting);
  unit.start(nullptr, &log.holder, 1);
  unit.wait_idle();
  unit.stop();
  unit.join();
  EXPECT_EQ(skipped->runs, 0);
  EXPECT_EQ(reporting->run_state(), orvia::task::state_done);
  EXPECT_EQ(worker_lines(log.lines), (std::vector<std::string>{
                                         kNew,
                                         "[dbg: orvia::queue_worker::operator ()] : ",  // the empty report
                                         kOver,
                                         kNew,
                                         "[dbg: orvia::queue_worker::operator ()] : run 1;",
                                         kOver,
                                     }));
}

// Notes "<name> gone" in its journal when it is destroyed.
class noting_on_destruction : public task_test::noting_task {
 public:
  noting_on_destruction(std::shared_ptr<journal> j, std::string name)
      : noting_task(j, name), journal_(std::move(j)), name_(std::move(name)) {}
  ~noting_on_destruction() override { journal_->note(name_ + " gone"); }

 private:
  std::shared_ptr<journal> journal_;
  const std::string name_;
};

TEST(exec_unit, worker_lets_the_previous_task_go_once_the_next_has_run) {
  auto runs = std::make_shared<journal>();
  orvia::task_exec_unit unit;
  unit.push(boost::make_shared<noting_on_destruction>(runs, "A"));
  unit.push(noting(runs, "B"));
  unit.start(nullptr, nullptr, 1);
  unit.wait_idle();
  // A stays alive while it is current and while B starts; it goes before
  // the worker is idle again, and B, now current, stays.
  EXPECT_EQ(runs->entries(), (std::vector<std::string>{"A", "B", "A gone"}));
  unit.stop();
  unit.join();
}

TEST(exec_unit, start_with_no_thread_runs_nothing) {
  auto runs = std::make_shared<journal>();
  auto t = noting(runs, "t");
  orvia::task_exec_unit unit;
  unit.push(t);
  unit.start(nullptr, nullptr, 0);
  EXPECT_EQ(unit.thread_count(), 0u);
  unit.stop();
  unit.join();
  EXPECT_EQ(t->run_state(), orvia::task::state_new);
}

TEST(exec_unit, second_start_and_start_after_stop_make_no_thread) {
  orvia::task_exec_unit unit;
  unit.start(nullptr, nullptr, 1);
  unit.start(nullptr, nullptr, 3);
  EXPECT_EQ(unit.thread_count(), 1u);
  unit.stop();
  unit.join();
  orvia::task_exec_unit stopped_first;
  stopped_first.stop();
  stopped_first.start(nullptr, nullptr, 2);
  EXPECT_EQ(stopped_first.thread_count(), 0u);
}

TEST(exec_unit, restart_drops_queued_tasks_and_runs_new_ones) {
  auto runs = std::make_shared<journal>();
  orvia::task_exec_unit unit;
  unit.start(nullptr, nullptr, 1);
  unit.push(boost::make_shared<orvia::wait_task>(7200));
  auto dropped = noting(runs, "dropped");
  unit.push(dropped);
  unit.restart();
  unit.push(noting(runs, "after"));
  runs->wait_for("after");
  unit.stop();
  unit.join();
  EXPECT_EQ(dropped->run_state(), orvia::task::state_new);
  EXPECT_EQ(unit.thread_count(), 1u);
}

TEST(exec_unit, ring_of_a_task_that_restarted_its_own_unit_never_pushes_into_a_destroyed_unit) {
  // The restart cannot join the thread it runs on; the unit, destroyed right
  // after, must still wait for that thread, whose ring then queues its
  // successor into the unit.
  test_log log;
  auto runs = std::make_shared<journal>();
  task_test::gate destroyed;
  auto unit = std::make_unique<orvia::task_exec_unit>();
  orvia::task_exec_unit* own = unit.get();
  auto restarter = noting(runs, "restarter", [&] {
    own->restart();
    runs->note("restarted");
    // A destruction that does not wait for this thread is over
    // within this pause; one that waits lets it run out.
    destroyed.wait_at_most(std::chrono::milliseconds(500));
  });
  unit->push(boost::make_shared<orvia::ring_task>([own](const orvia::task::sptr& t) { own->push(t); }, restarter, 1));
  unit->start(nullptr, &log.holder, 1);
  runs->wait_for("restarted");
  unit.reset();
  destroyed.open();
  EXPECT_EQ(log.lines->count("[dbg: orvia::ring_task::execute] : create new ring task "), 1u);
}

TEST(exec_unit, stop_wakes_a_worker_sleeping_in_a_ring_wait_after_it_queues_its_successor) {
  test_log log;
  orvia::task_exec_unit unit;
  orvia::task_exec_unit* target = &unit;
  unit.push(boost::make_shared<orvia::ring_task>([target](const orvia::task::sptr& t) { target->push(t); },
                                                 boost::make_shared<orvia::wait_task>(7200), -1));
  unit.start(nullptr, &log.holder, 1);
  log.lines->wait_for("[dbg: orvia::wait_task::execute] : wait 7200 sec start ......");
  unit.stop();
  unit.join();
  const auto lines = log.lines->entries();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "[dbg: orvia::wait_task::execute] : wait 7200 sec end");
  EXPECT_EQ(lines[3], "[dbg: orvia::ring_task::execute] : create new ring task ");
  EXPECT_EQ(lines[4], kOver);
}

TEST(exec_unit, stop_reaches_a_worker_blocked_waiting_for_a_task) {
  orvia::task_exec_unit unit;
  unit.start(nullptr, nullptr, 2);
  unit.stop();
  unit.join();
}

// A queue that lets the test act at one chosen moment of the worker's loop,
// and tells when it has been notified.
class hooked_queue : public orvia::normal_safe_queue<orvia::task::sptr> {
 public:
  std::function<void()> before_wait;
  std::function<void()> after_pop;
  bool wait_pop(orvia::task::sptr& out, const std::atomic<bool>& running,
                orvia::take_observer<orvia::task::sptr>* observer) override {
    run_once(before_wait);
    const bool taken = normal_safe_queue::wait_pop(out, running, observer);
    if (taken) run_once(after_pop);
    return taken;
  }
  void notify() override {
    normal_safe_queue::notify();
    notified.note("notify");
  }
  journal notified;

 private:
  static void run_once(std::function<void()>& hook) {
    auto f = std::move(hook);
    hook = nullptr;
    if (f) f();
  }
};

TEST(exec_unit, stop_between_the_workers_check_and_its_wait_is_never_lost) {
  auto queue = boost::make_shared<hooked_queue>();
  orvia::queue_worker worker(queue, nullptr, nullptr);
  // The worker has seen running true; the stop comes before it blocks.
  queue->before_wait = [&] { worker.stop(); };
  worker();  // returns: the stop was not lost
}

// Counts the queue's operations the worker calls, by name.
class call_noting_queue : public orvia::normal_safe_queue<orvia::task::sptr> {
 public:
  bool wait() override {
    note("wait");
    return normal_safe_queue::wait();
  }
  bool empty() override {
    note("empty");
    return normal_safe_queue::empty();
  }
  bool pop(orvia::task::sptr& out) override {
    note("pop");
    return normal_safe_queue::pop(out);
  }
  orvia::task::sptr front() override {
    note("front");
    return normal_safe_queue::front();
  }
  bool wait_while_running(const std::atomic<bool>& running) override {
    note("wait_while_running");
    return normal_safe_queue::wait_while_running(running);
  }
  bool wait_pop(orvia::task::sptr& out, const std::atomic<bool>& running,
                orvia::take_observer<orvia::task::sptr>* observer) override {
    note("wait_pop");
    return normal_safe_queue::wait_pop(out, running, observer);
  }
  journal calls;

 private:
  void note(const char* name) { calls.note(name); }
};

TEST(exec_unit, worker_takes_each_task_with_one_call_into_the_queue) {
  auto queue = boost::make_shared<call_noting_queue>();
  auto runs = std::make_shared<journal>();
  orvia::queue_worker worker(queue, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) queue->push(noting(runs, "t"));
  queue->push(noting(runs, "last", [&] { worker.stop(); }));
  worker();  // on this thread; the last task stops it
  EXPECT_EQ(runs->count("t"), 3u);
  EXPECT_EQ(runs->count("last"), 1u);
  // One wait-and-take per task, each a single hold of the queue's lock.
  EXPECT_EQ(queue->calls.entries(), std::vector<std::string>(4, "wait_pop"));
}

TEST(exec_unit, worker_clears_the_thread_map_when_it_ends) {
  // What a task left in its thread's map (the HTTP accessor under "CURL")
  // goes when the worker ends, and so does the worker's own "xlog".
  test_log log;
  auto queue = boost::make_shared<hooked_queue>();
  auto runs = std::make_shared<journal>();
  queue->push(noting(runs, "t", [] { orvia::thread_context::set(L"CURL", boost::any(42)); }));
  orvia::queue_worker worker(queue, nullptr, &log.holder);
  // After the task, the worker comes back to wait: the stop comes there.
  queue->before_wait = [&] { queue->before_wait = [&] { worker.stop(); }; };
  worker();  // on this thread, so that its map can be read afterwards
  EXPECT_EQ(runs->count("t"), 1u);
  EXPECT_FALSE(orvia::thread_context::has(L"CURL"));
  EXPECT_FALSE(orvia::thread_context::has(L"xlog"));
}

TEST(exec_unit, task_popped_at_the_moment_of_the_stop_does_not_hold_the_worker) {
  auto queue = boost::make_shared<hooked_queue>();
  auto long_wait = boost::make_shared<orvia::wait_task>(7200);
  queue->push(long_wait);
  orvia::queue_worker worker(queue, nullptr, nullptr);
  boost::thread stopper;
  // The stop comes right after the pop, before the task is run: the worker
  // has cleared its running flag (and notified) by the time the pop returns.
  queue->after_pop = [&] {
    stopper = boost::thread([&] { worker.stop(); });
    queue->notified.wait_for("notify");
  };
  worker();
  stopper.join();
  EXPECT_EQ(long_wait->run_state(), orvia::task::state_new);
  EXPECT_EQ(worker.current(), long_wait);  // held until the worker goes
}

TEST(timed_exec_unit, tasks_run_in_order_of_their_times) {
  auto runs = std::make_shared<journal>();
  orvia::timed_task_exec_unit unit;
  const std::int64_t now = task_test::now_s();
  unit.push(now - 5, noting(runs, "b"));
  unit.push(now - 10, noting(runs, "a"));
  unit.push(now - 1, noting(runs, "c"));
  unit.start(nullptr, nullptr, 1);
  runs->wait_for("c");
  unit.stop();
  unit.join();
  EXPECT_EQ(runs->entries(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(timed_exec_unit, tasks_after_2038_are_taken_in_order_of_their_times) {
  test_log log;
  auto runs = std::make_shared<journal>();
  orvia::timed_task_exec_unit unit;
  const std::int64_t year_2100 = 4102444800LL;
  const std::int64_t year_2050 = 2524608000LL;
  unit.push(year_2100, noting(runs, "2100"));
  unit.push(year_2050, noting(runs, "2050"));
  unit.start(nullptr, &log.holder, 1);
  const std::string wait_start = "[dbg: orvia::timed_wait_task::execute] : wait ";
  log.lines->wait_for(wait_start + std::to_string(year_2050) + " sec start ......");
  unit.stop();
  unit.join();
  // The worker took the earlier target first and never waited for the later.
  EXPECT_EQ(task_test::starting_with(log.lines->entries(), wait_start),
            (std::vector<std::string>{wait_start + std::to_string(year_2050) + " sec start ......"}));
  EXPECT_EQ(runs->entries(), std::vector<std::string>{});
}

TEST(timed_exec_unit, worker_waiting_for_a_later_time_takes_an_earlier_task_pushed_meanwhile) {
  test_log log;
  auto runs = std::make_shared<journal>();
  orvia::timed_task_exec_unit unit;
  const std::int64_t late = task_test::now_s() + 7200;
  unit.push(late, noting(runs, "late"));
  unit.start(nullptr, &log.holder, 1);
  log.lines->wait_for("[dbg: orvia::timed_wait_task::execute] : wait " + std::to_string(late) + " sec start ......");
  unit.push(task_test::now_s() - 1, noting(runs, "early"));
  runs->wait_for("early");
  // The late task went back into the queue and waits again; the stop ends it.
  log.lines->wait_for("[dbg: orvia::timed_wait_task::execute] : wait " + std::to_string(late) + " sec start ......", 2);
  unit.stop();
  unit.join();
  EXPECT_EQ(runs->count("late"), 0u);
  EXPECT_EQ(log.lines->count("[dbg: orvia::timed_wait_task::execute] : create re exec task "), 1u);
}

}  // namespace
