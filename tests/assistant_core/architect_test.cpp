// The assistant's architect over a data home of its own: the environment and
// logs it starts, its real-time and periodic units, refusals and its end.
#include "assistant_core/architect.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "common/orvia_err.h"
#include "tests/assistant_core/ostravel_test_kit.h"
#include "tests/support/build_tree_copy.h"

namespace {

using namespace ostravel_test;

std::string logs_folder() { return test_support::tree() + "/brenmar_appdata/logs"; }

TEST(architect, construction_starts_the_environment_and_the_program_logs) {
  IN_BUILD_TREE_WITH({});
  orvia::test_run_stg stg;
  orvia::architect arch(L"kestin", &stg);
  for (const char* file : {"/kestin_main.log", "/kestin_rt.log", "/kestin_auto.log"})
    EXPECT_TRUE(file_exists(logs_folder() + file)) << file;
  EXPECT_TRUE(file_exists(test_support::tree() + "/brenmar_appdata/conf/current_user.json"));
}

TEST(architect, start_work_starts_exactly_two_realtime_workers_and_no_periodic_unit) {
  IN_BUILD_TREE_WITH({});
  orvia::main_run_stg stg;
  orvia::architect arch(L"kestin", &stg);
  // Counted after construction, so the difference below is what start_work alone adds.
  const int before = thread_count();
  arch.start_work();
  EXPECT_EQ(thread_count(), before + 2);
  EXPECT_EQ(arch.periodic_unit_count(), 0u);

  // Three waiting tasks: two run at once, the third waits for a worker.
  gate g;
  for (int i = 0; i < 3; ++i)
    arch.accept_realtime_task(boost::make_shared<gate_task>(g), orvia::task_def::realtime_run);
  // Exactly two running tasks show that both workers are busy. The gate is still shut, so none can
  // have finished and the third must still be queued.
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(g.m);
    return g.running == 2;
  }));
  {
    std::lock_guard<std::mutex> lock(g.m);
    EXPECT_EQ(g.ran, 0);
  }
  // Opening the gate frees both workers, and one of them then takes the third task, which passes
  // at once because the gate stays open.
  g.let_through();
  EXPECT_TRUE(g.wait_ran(3));
  arch.stop_work();
  EXPECT_EQ(thread_count(), before);
}

TEST(architect, realtime_tasks_of_another_run_kind_are_refused_with_the_designed_line) {
  IN_BUILD_TREE_WITH({});
  orvia::main_run_stg stg;
  orvia::architect arch(L"kestin", &stg);
  arch.start_work();
  gate g;
  // The gate opens before the first task is handed in, so an accepted task never blocks and a
  // wrongly accepted one would be counted.
  g.let_through();
  // The two refused kinds go in ahead of the valid task. Were they queued as well, the final count
  // would be 3 instead of 1.
  for (int kind : {0, 2}) arch.accept_realtime_task(boost::make_shared<gate_task>(g), orvia::task_def::task_run_t(kind));
  arch.accept_realtime_task(boost::make_shared<gate_task>(g), orvia::task_def::realtime_run);
  EXPECT_TRUE(g.wait_ran(1));
  // The count is read after stop_work, when no worker is left to raise it.
  arch.stop_work();
  EXPECT_EQ(g.ran_count(), 1);

  const std::string log = read_file(logs_folder() + "/kestin_main.log");
  const std::string line = "[err: orvia::architect_impl::accept_task] : auto task, but not accept\n";
  const size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // The search resumes one character past the first match, so it needs a second copy of the line:
  // two refusals, two lines.
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << "one line per refused task";
}

TEST(architect, tasks_of_one_period_share_a_unit_and_other_periods_get_their_own) {
  IN_BUILD_TREE_WITH({});
  orvia::backend_run_stg stg;
  orvia::architect arch(L"kestin", &stg);
  gate g;
  g.let_through();
  const int before = thread_count();
  // Periods 600, 600 and 900 give two units with one thread each. The first task of each period
  // runs at once, which makes 2 runs; the second task of period 600 would run only after that
  // unit's pause.
  arch.accept_auto_task(600, boost::make_shared<gate_task>(g), 0);
  arch.accept_auto_task(600, boost::make_shared<gate_task>(g), 0);
  arch.accept_auto_task(900, boost::make_shared<gate_task>(g), 0);
  EXPECT_EQ(arch.periodic_unit_count(), 2u);
  EXPECT_EQ(thread_count(), before + 2);
  // Periodic units start with their first task, before start_work; the
  // second task of a period joins the cycle behind the period's pause.
  EXPECT_TRUE(g.wait_ran(2));
  arch.stop_work();
  EXPECT_EQ(g.ran_count(), 2);
  EXPECT_EQ(thread_count(), before);
}

TEST(architect, destruction_without_stop_work_stops_and_joins_a_running_task) {
  IN_BUILD_TREE_WITH({});
  // The gate lives outside the block because the task holds a reference to it, and its counts are
  // read after the architect is gone.
  gate g;
  int before = 0;
  {
    orvia::main_run_stg stg;
    orvia::architect arch(L"kestin", &stg);
    before = thread_count();
    arch.start_work();
    arch.accept_realtime_task(boost::make_shared<gate_task>(g), orvia::task_def::realtime_run);
    // The task must be inside execute before the block ends, otherwise the test would stop an idle
    // worker. Nothing here opens the gate: gate_task::stop_execute does that when told to stop for
    // good.
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard<std::mutex> lock(g.m);
      return g.running == 1;
    }));
  }
  EXPECT_EQ(g.ran_count(), 1);  // stopped by the unit's stop, then joined
  EXPECT_EQ(thread_count(), before);
}

TEST(architect, stop_work_then_destruction_returns) {
  IN_BUILD_TREE_WITH({});
  orvia::main_run_stg stg;
  // Held by pointer so that the destructor runs at a chosen point, before the threads are counted
  // again.
  auto arch = std::make_unique<orvia::architect>(L"kestin", &stg);
  const int before = thread_count();
  arch->start_work();
  arch->stop_work();
  // A second stop must be harmless, as must the destructor after it.
  arch->stop_work();
  arch.reset();
  EXPECT_EQ(thread_count(), before);
}

TEST(architect, a_null_strategy_is_refused_before_anything_starts) {
  IN_BUILD_TREE_WITH({});
  EXPECT_THROW(orvia::architect(L"kestin", nullptr), orvia::logic_err);
  // A constructed architect would have made its log files here, so the absent folder shows that
  // the refusal came first.
  EXPECT_FALSE(file_exists(logs_folder()));
}

}  // namespace
