// The assistant's ping task against a local liveness page.
#include "assistant_core/kestin_ping_task.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <vector>

#include "cloud/cloud_services_impl.h"
#include "cloud/remote_utls.h"
#include "tests/cloud/cloud_test_env.h"

namespace {

using test_support::http_reply;

// A real stat_svc_impl, so the tests below see the request that reaches the local server. The
// lookup is passed as a callable with its argument already bound.
boost::shared_ptr<orvia::nimbra::stat_svc> live_service() {
  return boost::make_shared<orvia::nimbra::stat_svc_impl>(
      boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_always), nullptr);
}

// Notes the calls it gets.
struct noting_svc : orvia::nimbra::stat_svc {
  std::vector<std::wstring> calls;
  bool ping(std::wstring version) override {
    calls.push_back(L"ping " + version);
    // Both calls report failure, so the test can show that the task carries on and still succeeds.
    return false;
  }
  bool stat() override {
    calls.push_back(L"stat");
    return false;
  }
};

TEST(kestin_ping_task, an_active_task_pings_the_liveness_page_once) {
  cloud_test::cloud_env env;
  env.server.route("/live.html", http_reply::text(200, "gg\n"));
  orvia::kestin_ping_task ping(live_service(), L"1.0.0.34", true);
  EXPECT_TRUE(ping.execute(nullptr));
  ASSERT_EQ(env.server.hits("/live.html"), 1u);
  EXPECT_EQ(env.server.requests()[0].query_value("version"), "1%2E0%2E0%2E34");
  EXPECT_EQ(ping.report(), L"");
}

TEST(kestin_ping_task, an_inactive_or_stopped_task_never_pings) {
  cloud_test::cloud_env env;
  env.server.route("/live.html", http_reply::text(200, "gg\n"));
  orvia::kestin_ping_task inactive(live_service(), L"1.0", false);
  EXPECT_TRUE(inactive.execute(nullptr));
  orvia::kestin_ping_task stopped(live_service(), L"1.0", true);
  EXPECT_TRUE(stopped.stop_execute(true));
  // A task stopped before it ran still returns true; it just skips the request.
  EXPECT_TRUE(stopped.execute(nullptr));
  orvia::kestin_ping_task still_active(live_service(), L"1.0", true);
  still_active.stop_execute(false);
  still_active.execute(nullptr);
  // The three tasks share one server, so a single hit has to come from the one that stayed active.
  EXPECT_EQ(env.server.hits("/live.html"), 1u) << "only the task stopped with false pinged";
}

TEST(kestin_ping_task, stat_comes_before_ping_and_failures_are_ignored) {
  auto svc = boost::make_shared<noting_svc>();
  orvia::kestin_ping_task ping(svc, L"2.1", true);
  EXPECT_TRUE(ping.execute(nullptr));
  // Comparing the whole list checks the order and that nothing was called twice. The failed stat
  // did not keep the ping from following.
  EXPECT_EQ(svc->calls, (std::vector<std::wstring>{L"stat", L"ping 2.1"}));
}

}  // namespace
