// Start, push, stop and join, over and over, with the stop landing in
// whatever phase each worker is in. Never hangs: ctest's time-out fails a
// hang; nothing here measures time.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "core/task/ring_task.h"
#include "core/task/task_dispatcher.h"
#include "core/task/task_exec_unit.h"
#include "core/task/wait_task.h"
#include "tests/core/task/task_test_kit.h"

namespace {

TEST(task_engine_stress, unit_start_push_stop_join_500_cycles_never_hang) {
  auto runs = std::make_shared<task_test::journal>();
  for (int cycle = 0; cycle < 500; ++cycle) {
    orvia::task_exec_unit unit;
    orvia::task_exec_unit* target = &unit;
    unit.start(nullptr, nullptr, 2);
    unit.push(boost::make_shared<orvia::ring_task>([target](const orvia::task::sptr& t) { target->push(t); },
                                                   boost::make_shared<orvia::wait_task>(7200), -1));
    for (int i = 0; i < cycle % 4; ++i) unit.push(task_test::noting(runs, "t"));
    if (cycle % 3 == 0) boost::this_thread::yield();
    unit.stop();
    unit.join();
  }
}

TEST(task_engine_stress, dispatcher_start_push_stop_join_500_cycles_never_hang) {
  auto runs = std::make_shared<task_test::journal>();
  *log_ins(log_def::auto_log)->level = orvia::log_error;  // keeps the start-up cache small
  *log_ins(log_def::rt_log)->level = orvia::log_error;
  for (int cycle = 0; cycle < 500; ++cycle) {
    orvia::task_dispatcher dispatcher;
    dispatcher.accept_auto_task(7200, task_test::noting(runs, "periodic"), cycle % 2 ? 0 : 7200);
    dispatcher.start_realtime();
    dispatcher.push_realtime(boost::make_shared<orvia::wait_task>(7200));
    for (int i = 0; i < cycle % 4; ++i) dispatcher.push_realtime(task_test::noting(runs, "t"));
    dispatcher.stop_all();
    dispatcher.join_all();
  }
}

TEST(task_engine_stress, two_workers_fed_one_task_at_a_time_never_miss_a_wake_up) {
  // A push wakes one sleeping worker only: a wake-up that went astray would
  // leave a task queued while both workers sleep, and the test would hang.
  auto runs = std::make_shared<task_test::journal>();
  orvia::task_exec_unit unit;
  unit.start(nullptr, nullptr, 2);
  for (size_t i = 1; i <= 20000; ++i) {
    unit.push(task_test::noting(runs, "t"));
    runs->wait_for("t", i);
  }
  unit.stop();
  unit.join();
  EXPECT_EQ(runs->count("t"), 20000u);
}

}  // namespace
