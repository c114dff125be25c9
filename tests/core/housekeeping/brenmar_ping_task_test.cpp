// The ping task on the real-time unit of a task dispatcher, against a local
// liveness page.
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <chrono>
#include <thread>

#include "cloud/cloud_services_impl.h"
#include "cloud/remote_utls.h"
#include "core/housekeeping/brenmar_ping_task.h"
#include "core/task/task_dispatcher.h"
#include "tests/cloud/cloud_test_env.h"

namespace {

enum class stop_call { none, keep_going, for_good };

struct ping_case {
  const char* name;
  bool active;
  stop_call stop;  // called before the unit starts
  std::size_t pings;
};

// Waits until the task has run (the worker marks it done), for at most 10 s.
bool ran(orvia::task& task) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (task.run_state() != orvia::task::state_done) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(brenmar_ping_task, pings_once_with_the_version_after_the_realtime_unit_starts_and_never_when_inactive) {
  const ping_case cases[] = {
      {"active", true, stop_call::none, 1},
      {"inactive", false, stop_call::none, 0},
      {"stop_execute(false) keeps it active", true, stop_call::keep_going, 1},
      {"stopped before it runs", true, stop_call::for_good, 0},
  };
  for (const ping_case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_test::cloud_env cloud;
    cloud.server.route("/live.html", test_support::http_reply::text(200, "gg"));
    auto stat = boost::make_shared<orvia::nimbra::stat_svc_impl>(
        boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr);
    auto ping = boost::make_shared<orvia::brenmar_ping_task>(stat, L"2.3.0.17", c.active);
    if (c.stop != stop_call::none) {
      EXPECT_TRUE(ping->stop_execute(c.stop == stop_call::for_good));
    }
    EXPECT_EQ(ping->active(), c.active && c.stop != stop_call::for_good);

    orvia::task_dispatcher dispatcher;
    dispatcher.push_realtime(ping);
    EXPECT_TRUE(cloud.server.requests().empty());  // nothing before the unit starts
    dispatcher.start_realtime();
    ASSERT_TRUE(ran(*ping));
    dispatcher.stop_all();
    dispatcher.join_all();

    const auto requests = cloud.server.requests();
    ASSERT_EQ(requests.size(), c.pings);  // stat sends nothing
    if (c.pings == 1) {
      EXPECT_EQ(requests[0].request_line, "GET /live.html?version=2%2E3%2E0%2E17 HTTP/1.1");
    }
  }
}

TEST(brenmar_ping_task, unreachable_service_is_no_failure) {
  cloud_test::cloud_env cloud;  // the reply cache's folder
  std::string closed_base;
  {
    test_support::http_test_server gone;
    closed_base = gone.base_url();
  }
  cloud_test::point_services_at(closed_base);
  auto stat = boost::make_shared<orvia::nimbra::stat_svc_impl>(
      boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr);
  orvia::brenmar_ping_task ping(stat, L"1.0", true);
  EXPECT_TRUE(ping.execute(nullptr));
  EXPECT_FALSE(ping.need_report() && !ping.report().empty());
}

}  // namespace
