// The updater when its cloud cannot be reached: refused, timed out, a TLS
// peer it cannot trust, an HTTP status, a reply that is no liveness answer.
// The designed box and log line stay; the box's detail and a log line beside
// the designed one name the address tried and why.
#include <functional>

#include "tests/cloud/tls_test_server.h"
#include "tests/updater/updater_flow_env.h"

namespace {

using namespace updater_test;

// The box's detail toggle, at the right of its client area under the title.
void unfold_details(const found_box& box) {
  const int client_x = box.rect.left + kEdgeWidth, client_y = box.rect.top + kTitleHeight;
  const int unfolded_height = box.rect.height() + cube_msgbox::kUnfoldGrowth;
  for (int click = 0; click < 6; ++click) {
    gui_test::click_at(client_x + box.rect.width() - 35 + 6, client_y + 30 + 6);
    const bool grown = gui_test::pump_until(
        [&] {
          for (const top_level& t : windows_titled(kBoxTitle))
            if (t.id == box.id && t.rect.height() == unfolded_height) return true;
          return false;
        },
        10000);
    if (grown) return;
  }
  ADD_FAILURE() << "the box's detail did not unfold";
}

struct offline_case {
  const char* what;
  std::string base;    // the service address the updater is given
  std::string reason;  // the start of the reason its log line gives after the address
};

TEST_F(flow, offline_box_and_log_name_the_address_tried_and_why) {
  int closed_port = 0;
  {
    test_support::http_test_server gone;
    closed_port = gone.port();
  }
  test_support::http_test_server silent;
  test_support::http_reply never = test_support::http_reply::text(200, "gg");
  never.how = test_support::http_reply::delivery::slow;
  never.head_pause_ms = 120000;
  silent.route("/live.html", never);
  test_support::http_test_server unavailable;
  unavailable.route("/live.html", test_support::http_reply::text(503, "busy"));
  cloud_test::tls_test_server untrusted;
  const std::string tls_base = untrusted.url("");
  {
    std::lock_guard<std::mutex> guard(cloud().mutex);
    cloud().ping_answer = "down for maintenance";
  }
  const offline_case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed_port), "connection refused (curl 7: "},
      {"timed out", silent.base_url(), "timed out (curl 28: "},
      {"untrusted TLS peer", tls_base, "TLS failed (curl 60: "},
      {"HTTP status", unavailable.base_url(), "HTTP status 503"},
      {"no liveness answer", cloud().server.base_url(), "unexpected reply (20 bytes, not the liveness answer)"},
  };
  const std::string service = platform::setting_variable("service_release_base");
  int shot = 0;
  for (const offline_case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv(service.c_str(), c.base.c_str(), 1);
    start_host();
    auto updater = start_updater();
    const std::optional<found_box> box = wait_for_box_window(L"不能连接Velmora的服务,无法获取最新版本", 120000);
    ASSERT_TRUE(box) << updater_output();
    if (shot++ == 0) {
      unfold_details(*box);
      gui_test::pump_for(300);
      gui_test::save_shot(gui_test::screenshot(), "updater_offline_box_details");
    }
    click_box(box->rect, answer::close);
    EXPECT_TRUE(gui_test::pump_until([&] { return !top_level_shows(box->id); }, 60000));
    EXPECT_EQ(updater->wait(60000), std::optional<int>(0));
    const std::string log = update_log();
    EXPECT_NE(log.find("云端服务不可使用！"), std::string::npos) << log;
    EXPECT_NE(log.find("云端服务不可使用: " + c.base + "/live.html: " + c.reason), std::string::npos) << log;
    EXPECT_EQ(host_lines("closed"), 0);
    EXPECT_TRUE(host_running());
    TearDown();
  }
  ::setenv(service.c_str(), cloud().server.base_url().c_str(), 1);
}

}  // namespace
