// The configuration an upgrade reads and writes while other threads change
// it: the settings record "main_conf" that a login rewrites, and the user's
// cube list that the environment saves as well. Run under ThreadSanitizer
// too.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/conf_file.h"
#include "common/orvia_err.h"
#include "core/cube/cube_download_task.h"
#include "core/host/cube_ins_box.h"
#include "tests/core/upgrade/upgrade_fixture.h"

namespace {

using upgrade_test::upgrade_env;

// How many requests wait for the flock of `file` (the lines "-> FLOCK" of
// /proc/locks with the file's inode).
int flock_waiters(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  int waiters = 0;
  for (std::string line; std::getline(locks, line);)
    waiters += line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos;
  return waiters;
}

// Waits (up to `limit`) until `done` holds.
template <class Done>
bool within(std::chrono::milliseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A login rewrites the settings record "main_conf" in place under the
// records lock; a cube's box and a download read its folders under that
// lock too, so while another thread holds it they wait. (The record's texts
// are written and read inside the standard library, where ThreadSanitizer
// does not look; so the test holds the lock and watches.)
TEST_F(upgrade_env, settings_readers_wait_while_the_records_lock_is_held) {
  std::atomic<bool> box_read{false};
  std::atomic<bool> download_read{false};
  std::thread box_reader;
  std::thread download_reader;
  {
    auto records = env->lock_records();
    box_reader = std::thread([&box_read] {
      orvia::cube_ins_box box(0, std::wstring(L"Alpha"), boost::make_shared<orvia::cube_item>(entry("Alpha", "2.0", "")),
                              boost::make_shared<orvia::cube_conf>());
      EXPECT_ANY_THROW(box.load()) << "no library in the runtime folder";
      box_read = true;
    });
    download_reader = std::thread([&download_read] {
      orvia::cube_item item = entry("Alpha", "2.0", "ftp://127.0.0.1/not-fetched.7z");
      EXPECT_THROW(orvia::cube_download_task(&item, false).execute(nullptr), orvia::nimbra_err);
      download_read = true;
    });
    // Long enough for the download's one-second pause after its read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_FALSE(box_read.load()) << "the box read the settings while the records lock was held";
    EXPECT_FALSE(download_read.load()) << "the download read the settings while the records lock was held";
  }
  box_reader.join();
  download_reader.join();
  EXPECT_TRUE(box_read.load());
  EXPECT_TRUE(download_read.load());
}

// An upgrade keeps the cube's new version in the list while a save of the
// list (hub signal 10) waits for the file; a cube added meanwhile must be
// in the file at the end, with the new version.
TEST_F(upgrade_env, upgrade_saving_the_list_beside_another_save_loses_no_change) {
  install("Alpha", "1.0");
  offer("Alpha", "2.0", 1);
  serve_signed("Alpha", "2.0");
  box.answers = {true};
  const std::wstring list_file = env->mainconfs_path(L"my_cubes.json");
  const std::string lock_file = platform::named_lock::file_for(orvia::conf_file_lock::lock_name_for(list_file));
  auto held = std::make_unique<orvia::conf_file_lock>(list_file);

  // A save that took the list before the upgrade, waiting for the file.
  std::thread saving([] {
    orvia::cube_item installed;
    installed.key = L"Alpha";
    orvia::neo::ins()->cube_installed(&installed);
  });
  EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return flock_waiters(lock_file) == 1; }));
  std::thread upgrading([this] {
    orvia::cube_auto_upgrade_task task(&list);
    run(task);
  });
  EXPECT_TRUE(within(std::chrono::seconds(60), [&] { return std::filesystem::exists(runtime_library("Alpha", "2.0")); }));
  // The upgrade goes on to save the list: let it get as far as it can.
  within(std::chrono::seconds(3), [&] { return flock_waiters(lock_file) == 2; });
  install("Late", "1.0");  // into the list only
  held.reset();
  saving.join();
  upgrading.join();

  EXPECT_EQ(upgraded_signals, (std::vector<std::string>{"Alpha 2.0"}));
  env->reload_my_cubes();
  const orvia::cube_list_conf saved = env->my_cubes_copy();
  ASSERT_EQ(saved.cubes.count(L"Alpha"), 1u);
  EXPECT_EQ(saved.cubes.at(L"Alpha")->version, L"2.0");
  EXPECT_EQ(saved.cubes.count(L"Late"), 1u) << "the cube added while the saves waited";
}

}  // namespace
