#include "core/task/task_dispatcher.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <memory>
#include <set>

#include "core/task/wait_task.h"
#include "platform/context/context.h"
#include "tests/core/task/task_test_kit.h"

namespace {

using task_test::journal;
using task_test::noting;

const std::string kWaitStart = "[dbg: orvia::wait_task::execute] : wait ";

// The lines of `lines` reduced to what a cycle is made of: "wait <s>" for
// the start of a wait, the task's name for its run.
std::vector<std::string> cycle_steps(const std::vector<std::string>& lines) {
  std::vector<std::string> steps;
  const std::string run = "] : run ";
  for (const auto& l : lines) {
    if (l.rfind(kWaitStart, 0) == 0 && l.find(" sec start") != std::string::npos) {
      steps.push_back("wait " + l.substr(kWaitStart.size(), l.find(" sec start") - kWaitStart.size()));
    } else if (l.find(run) != std::string::npos) {
      steps.push_back(l.substr(l.find(run) + run.size()));
    }
  }
  return steps;
}

TEST(task_dispatcher, periodic_task_runs_after_its_first_delay_then_pauses_for_its_period) {
  auto lines = task_test::capture(log_ins(log_def::auto_log));
  auto runs = std::make_shared<journal>();
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(7200, noting(runs, "T"), 0);
  lines->wait_for("[dbg: orvia::wait_task::execute] : wait 7200 sec start ......");
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(cycle_steps(lines->entries()), (std::vector<std::string>{"wait 0", "T", "wait 7200"}));
  // Each ring run queued its successor and was followed by "task over".
  EXPECT_EQ(lines->count("[dbg: orvia::ring_task::execute] : create new ring task "), 2u);
  EXPECT_EQ(lines->count("[dbg: orvia::queue_worker::operator ()] : task over"), 3u);
}

TEST(task_dispatcher, ring_tasks_requeue_the_task_and_the_pause_for_ever) {
  auto lines = task_test::capture(log_ins(log_def::auto_log));
  auto runs = std::make_shared<journal>();
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(0, noting(runs, "T"), 0);
  runs->wait_for("T", 4);
  dispatcher.stop_all();
  dispatcher.join_all();
  const auto steps = cycle_steps(lines->entries());
  ASSERT_GE(steps.size(), 8u);
  const std::vector<std::string> first(steps.begin(), steps.begin() + 8);
  EXPECT_EQ(first, (std::vector<std::string>{"wait 0", "T", "wait 0", "T", "wait 0", "T", "wait 0", "T"}));
}

TEST(task_dispatcher, periodic_task_report_follows_each_run_of_its_ring) {
  auto lines = task_test::capture(log_ins(log_def::auto_log));
  auto reporting = boost::make_shared<task_test::reporting_task>();
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(0, reporting, 0);
  const std::string worker = "[dbg: orvia::queue_worker::operator ()] : ";
  lines->wait_for(worker + "run 1;run 2;");
  dispatcher.stop_all();
  dispatcher.join_all();
  // Only the lines of the task's own rings: its report (the whole stream so
  // far) comes after the ring's line and before "task over".
  const std::string ring = "[dbg: orvia::ring_task::execute] : create new ring task ";
  const auto entries = lines->entries();
  std::vector<std::string> after_report_ring;
  for (size_t i = 0; i + 2 < entries.size(); ++i) {
    if (entries[i] == ring && entries[i + 1].rfind(worker + "run ", 0) == 0) {
      after_report_ring.push_back(entries[i + 1].substr(worker.size()));
      EXPECT_EQ(entries[i + 2], worker + "task over");
    }
  }
  ASSERT_GE(after_report_ring.size(), 2u);
  EXPECT_EQ(after_report_ring[0], "run 1;");
  EXPECT_EQ(after_report_ring[1], "run 1;run 2;");
  // The wait ring around the period does not report.
  EXPECT_EQ(lines->count(worker + ""), 0u);
}

TEST(task_dispatcher, tasks_of_one_period_share_one_thread_and_run_in_turn) {
  auto runs = std::make_shared<journal>();
  auto first = noting(runs, "A");
  auto second = noting(runs, "B");
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(0, first, 0);
  runs->wait_for("A");
  // A known period: the first delay is not used (a wait of 7200 s would
  // keep B from ever running).
  dispatcher.accept_auto_task(0, second, 7200);
  runs->wait_for("B", 5);
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(dispatcher.periodic_unit_count(), 1u);
  std::set<boost::thread::id> threads;
  for (auto id : first->threads()) threads.insert(id);
  for (auto id : second->threads()) threads.insert(id);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(boost::this_thread::get_id()), 0u);
  // From B's first run on, each cycle runs A and B once each, in turn.
  const auto entries = runs->entries();
  auto it = std::find(entries.begin(), entries.end(), "B");
  for (; it + 1 < entries.end(); ++it) EXPECT_NE(*it, *(it + 1)) << "twice in one cycle";
}

TEST(task_dispatcher, periodic_task_that_throws_is_logged_and_never_run_again) {
  auto lines = task_test::capture(log_ins(log_def::auto_log));
  auto runs = std::make_shared<journal>();
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(0, noting(runs, "broken", [] { throw std::runtime_error("broken"); }), 0);
  dispatcher.accept_auto_task(0, noting(runs, "sound"), 0);
  runs->wait_for("sound", 5);
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(runs->count("broken"), 1u);
  EXPECT_EQ(lines->count("[err: orvia::queue_worker::operator ()] : broken"), 1u);
}

TEST(task_dispatcher, distinct_periods_get_units_of_their_own) {
  auto runs = std::make_shared<journal>();
  std::vector<boost::shared_ptr<task_test::noting_task>> tasks;
  orvia::task_dispatcher dispatcher;
  dispatcher.start_realtime();
  auto realtime = noting(runs, "rt");
  dispatcher.push_realtime(realtime);
  for (int period : {3600, 7200, 10800}) {
    tasks.push_back(noting(runs, "p" + std::to_string(period)));
    dispatcher.accept_auto_task(period, tasks.back(), 0);
  }
  for (const char* name : {"rt", "p3600", "p7200", "p10800"}) runs->wait_for(name);
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(dispatcher.periodic_unit_count(), 3u);
  std::set<boost::thread::id> threads{realtime->threads().at(0)};
  for (auto& t : tasks) threads.insert(t->threads().at(0));
  EXPECT_EQ(threads.size(), 4u);
}

TEST(task_dispatcher, units_log_to_their_kinds_and_bind_them_as_xlog) {
  auto runs = std::make_shared<journal>();
  auto xlog_of_thread = [runs](const char* name) {
    return [runs, name] {
      auto* bound = boost::any_cast<xlogger_holder*>(orvia::thread_context::get(L"xlog"));
      runs->note(std::string(name) +
                 (bound == log_ins(name[0] == 'r' ? log_def::rt_log : log_def::auto_log) ? " ok" : " wrong"));
    };
  };
  auto realtime = noting(runs, "rt", xlog_of_thread("rt"));
  auto periodic = noting(runs, "auto", xlog_of_thread("auto"));
  orvia::task_dispatcher dispatcher;
  dispatcher.push_realtime(realtime);  // before the start: waits for it
  dispatcher.accept_auto_task(7200, periodic, 0);
  dispatcher.start_realtime();
  runs->wait_for("rt ok");
  runs->wait_for("auto ok");
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(realtime->log_seen(), log_ins(log_def::rt_log));
  EXPECT_EQ(periodic->log_seen(), log_ins(log_def::auto_log));
}

TEST(task_dispatcher, stop_all_and_join_all_end_long_waits_at_once) {
  auto rt_lines = task_test::capture(log_ins(log_def::rt_log));
  auto auto_lines = task_test::capture(log_ins(log_def::auto_log));
  auto runs = std::make_shared<journal>();
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(7200, noting(runs, "never"), 7200);  // sleeps in its first delay
  dispatcher.accept_auto_task(3600, noting(runs, "once"), 0);      // sleeps in its period
  dispatcher.start_realtime();
  dispatcher.push_realtime(boost::make_shared<orvia::wait_task>(7200));
  rt_lines->wait_for(kWaitStart + "7200 sec start ......");
  auto_lines->wait_for(kWaitStart + "7200 sec start ......");
  auto_lines->wait_for(kWaitStart + "3600 sec start ......");
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(runs->count("never"), 0u);
  EXPECT_EQ(runs->count("once"), 1u);
}

TEST(task_dispatcher, destructor_ends_long_waits_at_once) {
  auto lines = task_test::capture(log_ins(log_def::auto_log));
  auto runs = std::make_shared<journal>();
  {
    orvia::task_dispatcher dispatcher;
    dispatcher.start_realtime();
    dispatcher.accept_auto_task(7200, noting(runs, "t"), 7200);
    lines->wait_for(kWaitStart + "7200 sec start ......");
  }
  EXPECT_EQ(runs->count("t"), 0u);
}

TEST(task_dispatcher, dispatcher_maps_are_safe_when_tasks_come_from_several_threads) {
  auto runs = std::make_shared<journal>();
  orvia::task_dispatcher dispatcher;
  dispatcher.start_realtime();
  std::vector<boost::thread> acceptors;
  for (int thread = 0; thread < 8; ++thread) {
    acceptors.emplace_back([&, thread] {
      for (int i = 0; i < 20; ++i) {
        dispatcher.accept_auto_task(3600 + (thread + i) % 5, noting(runs, "periodic"), 3600);
        dispatcher.push_realtime(noting(runs, "realtime"));
      }
    });
  }
  for (auto& t : acceptors) t.join();
  runs->wait_for("realtime", 160);
  dispatcher.stop_all();
  dispatcher.join_all();
  EXPECT_EQ(dispatcher.periodic_unit_count(), 5u);
  EXPECT_EQ(runs->count("periodic"), 0u);
}

TEST(task_dispatcher, task_may_accept_periodic_work_while_the_dispatcher_stops) {
  auto runs = std::make_shared<journal>();
  orvia::task_dispatcher dispatcher;
  dispatcher.accept_auto_task(7200,
                              noting(runs, "parent",
                                     [&] {
                                       runs->wait_for("stopping");
                                       dispatcher.accept_auto_task(3600, noting(runs, "child"), 0);
                                     }),
                              0);
  runs->wait_for("parent");
  runs->note("stopping");
  dispatcher.stop_all();
  dispatcher.join_all();  // joins the unit made meanwhile too
  EXPECT_EQ(dispatcher.periodic_unit_count(), 2u);
}

// Accepts a periodic task when it is asked to stop a second time: join_all
// asks the real-time unit again once the periodic units are joined.
class late_acceptor : public orvia::task, public orvia::no_report_task {
 public:
  late_acceptor(orvia::task_dispatcher& dispatcher, std::shared_ptr<journal> auto_lines)
      : dispatcher_(dispatcher), auto_lines_(std::move(auto_lines)) {}
  bool stop_execute(bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stops_;
    changed_.notify_all();
    return true;
  }
  bool execute(xlogger_holder*) override {
    auto_lines_->note("acceptor runs");
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stops_ >= 2; });
    }
    dispatcher_.accept_auto_task(7200, boost::make_shared<orvia::wait_task>(0), 7200);
    auto_lines_->wait_for(kWaitStart + "7200 sec start ......");  // its worker sleeps
    return true;
  }

 private:
  orvia::task_dispatcher& dispatcher_;
  std::shared_ptr<journal> auto_lines_;
  std::mutex mutex_;  // guards stops_
  std::condition_variable changed_;
  int stops_ = 0;
};

TEST(task_dispatcher, join_all_joins_a_unit_that_a_realtime_task_made_while_it_joined) {
  auto auto_lines = task_test::capture(log_ins(log_def::auto_log));
  orvia::task_dispatcher dispatcher;
  dispatcher.start_realtime();
  dispatcher.push_realtime(boost::make_shared<late_acceptor>(dispatcher, auto_lines));
  auto_lines->wait_for("acceptor runs");
  dispatcher.stop_all();
  dispatcher.join_all();
  // The new unit's first wait was stopped before join_all returned.
  EXPECT_EQ(auto_lines->count(kWaitStart + "7200 sec end"), 1u);
  EXPECT_EQ(dispatcher.periodic_unit_count(), 1u);
}

TEST(task_dispatcher, periodic_task_that_joins_its_dispatcher_before_the_host_destroys_it_pushes_into_a_live_unit) {
  // The task stops and joins the dispatcher from its own unit's thread (which
  // that join cannot wait for), and the host destroys the dispatcher while
  // the task's ring has still to queue its successor into the task's unit.
  auto lines = task_test::capture(log_ins(log_def::auto_log));
  auto runs = std::make_shared<journal>();
  task_test::gate destroyed;
  auto dispatcher = std::make_unique<orvia::task_dispatcher>();
  orvia::task_dispatcher* own = dispatcher.get();
  dispatcher->accept_auto_task(7200,
                               noting(runs, "joiner",
                                      [&] {
                                        own->stop_all();
                                        own->join_all();
                                        runs->note("joined");
                                        // A destruction that does not wait for this thread is over
                                        // within this pause; one that waits lets it run out.
                                        destroyed.wait_at_most(std::chrono::milliseconds(500));
                                      }),
                               0);
  runs->wait_for("joined");
  dispatcher.reset();
  destroyed.open();
  // The destruction waited for the task's thread: the ring queued its
  // successor and the worker ended its task before the unit went.
  EXPECT_EQ(lines->count("[dbg: orvia::ring_task::execute] : create new ring task "), 1u);
  EXPECT_EQ(lines->count("[dbg: orvia::queue_worker::operator ()] : task over"), 2u);
}

}  // namespace
