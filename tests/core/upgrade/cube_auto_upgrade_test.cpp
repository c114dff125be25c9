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
#include "tests/core/upgrade/upgrade_fixture.h"

namespace {

namespace fs = std::filesystem;

using upgrade_test::upgrade_env;

// An announced version is remembered as a mark made of name and version, which silences the second
// run. Version 1.2 forms a new mark, so it is announced once more, and the old Alpha_1.1 mark
// stays in place.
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
  // Marks use the cube's plain name, while the notices show its display name with the leading N.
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

// A refusal leaves no mark behind, unlike an announcement, so the next run puts the same question
// again.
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
  // The question comes before the download, so a refusal costs no request for the package.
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
  // The slot records the marks as they stand when the signal fires. A signal sent before Beta was
  // looked at would record an empty text instead of Beta_1.1. The scoped connection matters
  // because the slot refers to locals of this test and must be gone when they are.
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
  // The offer is still 2.0 and now equals the installed version. A second question would have
  // raised this count, even though the used-up script would answer no.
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
  // The failing cube sits between two good ones, so the test shows both that the earlier install
  // keeps its signal and that the later one still takes place.
  cloud.server.route("/pkg/Beta-2.0.7z", test_support::http_reply::text(404, "gone"));
  serve_signed("Gamma", "2.0");
  orvia::cube_auto_upgrade_task task(&list);
  box.answers = {true, true, true};

  EXPECT_NO_THROW(EXPECT_TRUE(run(task)));

  EXPECT_EQ(box.asked.size(), 3u);
  EXPECT_EQ(upgraded_signals, (std::vector<std::string>{"Alpha 2.0", "Gamma 2.0"}));
  EXPECT_EQ(my_cubes_version("Alpha"), "2.0");
  // The failed download leaves Beta recorded at its old version.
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

  // The same task object is used again, so the failed run must not leave it in a state that blocks
  // the next one.
  cloud_test::point_services_at(cloud.server.base_url());
  EXPECT_TRUE(run(task));
  // The notice still comes, which shows that the failed run had not marked the version as
  // announced.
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
  // A folder at the file's own path makes both reading and writing fail, without relying on
  // permissions that a privileged user could bypass.
  fs::create_directories(platform::native_path(env->mainconfs_path(L"unique.data")));
  auto& set = orvia::unique_data_set::ins();
  set.add(L"Ab_1.0");  // cannot be written: lost, logged
  // A mark that could not be stored does not linger in memory either, so contains answers as if it
  // had never been added.
  EXPECT_FALSE(set.contains(L"Ab_1.0"));
}

}  // namespace
