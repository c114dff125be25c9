// The hourly cube upgrade on a real data home: the user's list in the
// started platform environment, a local catalogue and download host, the
// cube service agent published as "cube_svc", signed packages and a
// scripted question box.
#include "core/upgrade/cube_auto_upgrade_task.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bus/brenmar/notice_queue.h"
#include "core/cube/cube_svc_agent.h"
#include "core/host/prompt_admin.h"
#include "platform/context/context.h"
#include "tests/core/cube/install_test_env.h"
#include "tests/core/upgrade/upgrade_test_env.h"

namespace {

namespace fs = std::filesystem;

struct offered {
  std::string key;
  std::string version;
  int forced;
};

struct upgrade_env : install_test::install_env {
  std::mutex catalogue_mutex;  // guards catalogue
  std::vector<offered> catalogue;
  std::unique_ptr<orvia::cube_svc_agent> agent;
  orvia::cloud_cube_list list;
  upgrade_test::scripted_box box;
  std::vector<std::string> upgraded_signals;
  boost::signals2::scoped_connection upgrades;

  void SetUp() override {
    install_env::SetUp();
    cloud.server.route("/svc.php", [this](const test_support::http_request_record& request) {
      std::lock_guard<std::mutex> guard(catalogue_mutex);
      if (request.query_value("fun") != "getCubeList")
        return test_support::http_reply::text(200, R"({"result":"false","data":"no cube"})");
      std::string data;
      for (const offered& cube : catalogue) {
        const std::string kv = cube.key + "-" + cube.version;
        data += std::string(data.empty() ? "" : ",") + R"({"id":3,"key":")" + cube.key + R"(","name":"N)" +
                cube.key + R"(","version":")" + cube.version + R"(","pkg_url":")" +
                cloud.server.url("/pkg/" + kv + ".7z") +
                R"(","icon_url":"","lifestatus":"normal","upgradeforced":)" + std::to_string(cube.forced) + "}";
      }
      return test_support::http_reply::text(200, R"({"result":"true","data":[)" + data + "]}");
    });
    agent = upgrade_test::publish_agent();
    orvia::prompt_admin::regist_msg_box(&box);
    upgrades = orvia::neo::ins()->cube_upgraded.connect([this](orvia::cube_item* item) {
      upgraded_signals.push_back(platform::wide_to_utf8(item->key + L" " + item->version));
    });
    drain_notices();
  }
  void TearDown() override {
    orvia::prompt_admin::regist_msg_box(nullptr);
    orvia::context::erase(L"cube_svc");
  }

  void offer(const std::string& key, const std::string& version, int forced) {
    std::lock_guard<std::mutex> guard(catalogue_mutex);
    for (offered& cube : catalogue)
      if (cube.key == key) {
        cube = {key, version, forced};
        return;
      }
    catalogue.push_back({key, version, forced});
  }
  void install(const std::string& key, const std::string& version) {
    auto records = env->lock_records();
    auto cube = boost::make_shared<orvia::cube_conf>();
    cube->key = platform::utf8_to_wide(key);
    cube->version = platform::utf8_to_wide(version);
    cube->pos_index = static_cast<int>(env->get_my_cubes()->cubes.size());
    env->get_my_cubes()->cubes[cube->key] = cube;
  }
  // Titles of the notices pushed since the last call.
  std::vector<std::string> drain_notices() {
    std::vector<std::string> titles;
    auto* queue = orvia::notice_queue::ins();
    while (!queue->empty()) {
      titles.push_back(platform::wide_to_utf8(queue->top()->title));
      queue->pop();
    }
    return titles;
  }
  std::string unique_data() {
    std::ifstream in(platform::native_path(env->mainconfs_path(L"unique.data")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool run(orvia::cube_auto_upgrade_task& task) { return task.execute(&log.holder); }
  std::string my_cubes_version(const std::string& key) {
    env->reload_my_cubes();
    const auto copy = env->my_cubes_copy();
    const auto found = copy.cubes.find(platform::utf8_to_wide(key));
    return found == copy.cubes.end() ? "" : platform::wide_to_utf8(found->second->version);
  }
};

TEST_F(upgrade_env, unforced_updates_are_announced_once_per_version) {
  install("Alpha", "1.0");
  install("Beta", "2.0");
  install("Gamma", "1.0");
  offer("Alpha", "1.1", 0);
  offer("Beta", "2.1", 0);
  offer("Gamma", "1.0", 0);  // equal: not announced
  orvia::cube_auto_upgrade_task task(&list);

  EXPECT_TRUE(run(task));
  EXPECT_EQ(drain_notices(), (std::vector<std::string>{"[NAlpha] 发现新版本1.1,建议升级", "[NBeta] 发现新版本2.1,建议升级"}));
  EXPECT_EQ(unique_data(), "|Alpha_1.1|Beta_2.1");
  EXPECT_EQ(list.size(), 3u);

  EXPECT_TRUE(run(task));
  EXPECT_TRUE(drain_notices().empty());
  EXPECT_EQ(unique_data(), "|Alpha_1.1|Beta_2.1");

  offer("Alpha", "1.2", 0);
  EXPECT_TRUE(run(task));
  EXPECT_EQ(drain_notices(), (std::vector<std::string>{"[NAlpha] 发现新版本1.2,建议升级"}));
  EXPECT_EQ(unique_data(), "|Alpha_1.1|Beta_2.1|Alpha_1.2");
  EXPECT_TRUE(box.asked.empty());
  EXPECT_TRUE(upgraded_signals.empty());
}

TEST_F(upgrade_env, forced_update_answered_no_downloads_nothing_and_asks_again) {
  install("Alpha", "1.0");
  offer("Alpha", "2.0", 1);
  serve_signed("Alpha", "2.0");
  orvia::cube_auto_upgrade_task task(&list);
  box.answers = {false};

  run(task);
  run(task);  // the script has run out: no again

  EXPECT_EQ(box.asked, (std::vector<std::wstring>{L"[NAlpha] 发现新版本2.0,现在就升级?", L"[NAlpha] 发现新版本2.0,现在就升级?"}));
  EXPECT_EQ(box.types, (std::vector<int>{18, 18}));
  EXPECT_EQ(cloud.server.hits("/pkg/Alpha-2.0.7z"), 0u);
  EXPECT_TRUE(drain_notices().empty());
  EXPECT_EQ(unique_data(), "");
  EXPECT_TRUE(upgraded_signals.empty());
}

TEST_F(upgrade_env, forced_update_answered_yes_installs_and_keeps_the_new_version) {
  install("Alpha", "1.0");
  install("Beta", "1.0");
  offer("Alpha", "2.0", 1);
  offer("Beta", "1.1", 0);
  serve_signed("Alpha", "2.0");
  orvia::cube_auto_upgrade_task task(&list);
  std::vector<std::string> notices_when_signalled;
  boost::signals2::scoped_connection watch = orvia::neo::ins()->cube_upgraded.connect(
      [&](orvia::cube_item*) { notices_when_signalled.push_back(unique_data()); });
  box.answers = {true};

  EXPECT_TRUE(run(task));

  EXPECT_TRUE(fs::exists(runtime_library("Alpha", "2.0")));
  EXPECT_EQ(upgraded_signals, (std::vector<std::string>{"Alpha 2.0"}));
  // Fired after every cube of the list was looked at.
  EXPECT_EQ(notices_when_signalled, (std::vector<std::string>{"|Beta_1.1"}));
  EXPECT_NE(task.report().find(L"NAlpha已升级到2.0\n"), std::wstring::npos);
  EXPECT_EQ(my_cubes_version("Alpha"), "2.0");
  EXPECT_EQ(announcements_seen(), 0u);  // installed without signal 11

  // The list holds the new version now: not asked again.
  run(task);
  EXPECT_EQ(box.asked.size(), 1u);
}

TEST_F(upgrade_env, failed_forced_install_stops_neither_the_others_nor_their_signals) {
  install("Alpha", "1.0");
  install("Beta", "1.0");
  install("Gamma", "1.0");
  offer("Alpha", "2.0", 1);
  offer("Beta", "2.0", 1);
  offer("Gamma", "2.0", 1);
  serve_signed("Alpha", "2.0");
  cloud.server.route("/pkg/Beta-2.0.7z", test_support::http_reply::text(404, "gone"));
  serve_signed("Gamma", "2.0");
  orvia::cube_auto_upgrade_task task(&list);
  box.answers = {true, true, true};

  EXPECT_NO_THROW(EXPECT_TRUE(run(task)));

  EXPECT_EQ(box.asked.size(), 3u);
  EXPECT_EQ(upgraded_signals, (std::vector<std::string>{"Alpha 2.0", "Gamma 2.0"}));
  EXPECT_EQ(my_cubes_version("Alpha"), "2.0");
  EXPECT_EQ(my_cubes_version("Beta"), "1.0");
  EXPECT_EQ(my_cubes_version("Gamma"), "2.0");
}

TEST_F(upgrade_env, catalogue_down_does_not_stop_the_next_run) {
  install("Alpha", "1.0");
  offer("Alpha", "1.1", 0);
  orvia::cube_auto_upgrade_task task(&list);
  cloud_test::point_services_at("http://127.0.0.1:1");

  EXPECT_NO_THROW(EXPECT_TRUE(run(task)));
  EXPECT_TRUE(drain_notices().empty());

  cloud_test::point_services_at(cloud.server.base_url());
  EXPECT_TRUE(run(task));
  EXPECT_EQ(drain_notices(), (std::vector<std::string>{"[NAlpha] 发现新版本1.1,建议升级"}));
}

TEST_F(upgrade_env, unique_data_marks_are_whole_pieces_between_bars) {
  auto& set = orvia::unique_data_set::ins();
  set.add(L"Ab_1.0");
  EXPECT_TRUE(set.contains(L"Ab_1.0"));
  EXPECT_FALSE(set.contains(L"Ab_1"));
  EXPECT_FALSE(set.contains(L"b_1.0"));
  EXPECT_EQ(unique_data(), "|Ab_1.0");
}

TEST_F(upgrade_env, unreadable_unique_data_counts_as_empty) {
  fs::create_directories(platform::native_path(env->mainconfs_path(L"unique.data")));
  auto& set = orvia::unique_data_set::ins();
  set.add(L"Ab_1.0");  // cannot be written: lost, logged
  EXPECT_FALSE(set.contains(L"Ab_1.0"));
}

}  // namespace
