// The host upgrade on a real data home: a program folder of the test's own
// holding a host program whose version block the test writes (objcopy) and
// the stand-in updater, a local catalogue listing host entries, and a
// scripted notice box.
#include "core/upgrade/brenmar_upgrade_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/cube/cube_svc_agent.h"
#include "core/host/prompt_admin.h"
#include "platform/context/context.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "tests/core/cube/install_test_env.h"
#include "tests/core/upgrade/upgrade_test_env.h"
#include "tests/support/host_program_kit.h"

namespace {

namespace fs = std::filesystem;

struct host_upgrade_env : install_test::install_env {
  std::mutex catalogue_mutex;             // guards host_versions
  std::vector<std::string> host_versions;  // the catalogue's type-2 entries
  std::unique_ptr<orvia::cube_svc_agent> agent;
  test_support::temp_folder programs;
  upgrade_test::scripted_box box;
  std::string marker;

  void SetUp() override {
    install_env::SetUp();
    marker = work.path() + "/updater-started";
    ::setenv("UPGRADE_TEST_MARKER", marker.c_str(), 1);
    ::unsetenv("UPGRADE_TEST_HOLD_MS");
    cloud.server.route("/svc.php", [this](const test_support::http_request_record& request) {
      std::lock_guard<std::mutex> guard(catalogue_mutex);
      if (request.query_value("fun") != "getCubeList" || request.query_value("type") != "2")
        return test_support::http_reply::text(200, R"({"result":"false","data":"no list"})");
      return test_support::http_reply::text(200, test_support::host_listing_json(host_versions));
    });
    agent = upgrade_test::publish_agent();
    orvia::prompt_admin::regist_msg_box(&box);
    fs::copy_file(STAND_IN_UPDATER, programs.path() + "/Velmora_update");
  }
  void TearDown() override {
    orvia::prompt_admin::regist_msg_box(nullptr);
    orvia::context::erase(L"cube_svc");
  }

  // The host program with `version` in its version block.
  void host_program(const std::string& version) {
    const std::string host = programs.path() + "/Velmora";
    fs::remove(host);
    ASSERT_EQ(test_support::copy_with_version(STAND_IN_UPDATER, host, version, work.path() + "/block"), "");
  }
  void offer(std::vector<std::string> versions) {
    std::lock_guard<std::mutex> guard(catalogue_mutex);
    host_versions = std::move(versions);
  }
  // Lines of the marker file (one per updater start), after waiting for a
  // started updater's line (the file may exist before its line is written;
  // up to 30 s, as a sanitized build on a busy machine starts slowly), or a
  // while for one that should not start.
  std::size_t updater_starts(bool expect_one) {
    if (!expect_one) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::size_t lines = marker_lines();
    for (int i = 0; expect_one && i < 3000 && lines == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lines = marker_lines();
    }
    return lines;
  }
  std::size_t marker_lines() const {
    std::ifstream in(marker);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  bool run(orvia::brenmar_upgrade_task& task) { return task.execute(&log.holder); }
};

TEST_F(host_upgrade_env, versions_table) {
  const struct row {
    const char* name;
    const char* installed;
    std::vector<std::string> cloud;
    std::size_t starts;
  } rows[] = {
      {"older (numeric): starts", "1.2.3.4", {"1.2.3.10"}, 1},
      {"equal: nothing", "1.2.3.4", {"1.2.3.4"}, 0},
      {"comma form cleaned, equal: nothing", "1, 2, 3, 4", {"1.2.3.4"}, 0},
      {"comma form cleaned, older: starts", "1, 2, 3, 4", {"1.2.3.5"}, 1},
      {"last entry counts", "1.2.3.4", {"9.0.0.0", "1.2.3.4"}, 0},
      {"empty cloud list: nothing", "1.2.3.4", {}, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(marker);
    host_program(r.installed);
    offer(r.cloud);
    orvia::brenmar_upgrade_task task(programs.path());
    EXPECT_TRUE(run(task));
    EXPECT_EQ(updater_starts(r.starts == 1), r.starts);
    EXPECT_EQ(box.shown, 0);
  }
}

TEST_F(host_upgrade_env, unreadable_current_version_starts_no_updater) {
  fs::copy_file(STAND_IN_UPDATER, programs.path() + "/Velmora");  // no version block: "none"
  offer({"1.0.0.1"});
  orvia::brenmar_upgrade_task task(programs.path());
  EXPECT_TRUE(run(task));
  EXPECT_EQ(updater_starts(false), 0u);
  EXPECT_EQ(box.shown, 0);
}

TEST_F(host_upgrade_env, running_updater_found_by_its_lock) {
  host_program("1.0.0.1");
  offer({"1.0.0.2"});
  platform::named_lock held(orvia::brenmar_upgrade_task::updater_lock_name);
  ASSERT_TRUE(held.try_lock());
  orvia::brenmar_upgrade_task task(programs.path());
  EXPECT_TRUE(run(task));
  EXPECT_EQ(updater_starts(false), 0u);
  EXPECT_EQ(box.shown, 0);
}

TEST_F(host_upgrade_env, missing_updater_shows_the_notice_box) {
  host_program("1.0.0.1");
  offer({"1.0.0.2"});
  fs::remove(programs.path() + "/Velmora_update");
  orvia::brenmar_upgrade_task task(programs.path());
  EXPECT_TRUE(run(task));
  EXPECT_EQ(box.asked, (std::vector<std::wstring>{L"自动更新程序开启失败,可能文件不存在!"}));
  EXPECT_EQ(box.types, (std::vector<int>{3}));
  EXPECT_EQ(box.shown, 1);
}

TEST_F(host_upgrade_env, stop_execute_makes_execute_do_nothing) {
  host_program("1.0.0.1");
  offer({"1.0.0.2"});
  orvia::brenmar_upgrade_task task(programs.path());
  task.stop_execute(true);
  EXPECT_TRUE(run(task));
  EXPECT_EQ(cloud.server.requests().size(), 0u);
  EXPECT_EQ(updater_starts(false), 0u);
}

TEST_F(host_upgrade_env, catalogue_down_is_logged_and_the_next_run_works) {
  host_program("1.0.0.1");
  offer({"1.0.0.2"});
  orvia::brenmar_upgrade_task task(programs.path());
  cloud_test::point_services_at("http://127.0.0.1:1");
  EXPECT_NO_THROW(EXPECT_TRUE(run(task)));
  EXPECT_EQ(updater_starts(false), 0u);
  cloud_test::point_services_at(cloud.server.base_url());
  EXPECT_TRUE(run(task));
  EXPECT_EQ(updater_starts(true), 1u);
}

}  // namespace
