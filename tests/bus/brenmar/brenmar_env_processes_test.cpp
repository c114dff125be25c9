// Files that several processes write: current_user.json and my_cubes.json
// under the saves of two environments at once, and the list at exit.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "common/cube_item.h"
#include "env_files.h"

namespace {

namespace fs = std::filesystem;
using namespace env_test;

constexpr int kRounds = 200;

std::string peer() { return test_support::binary_folder() + "/brenmar_env_peer"; }

// Reads `file` over and over until `stop`, counting the reads that found a
// file that does not parse.
class file_watcher {
 public:
  explicit file_watcher(std::string file)
      : file_(std::move(file)), thread_([this] {
          while (!stop_) {
            if (fs::exists(file_)) {
              ++reads_;
              if (!parses(file_)) ++broken_;
            }
          }
        }) {}
  ~file_watcher() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int broken() const { return broken_; }
  int reads() const { return reads_; }

 private:
  std::string file_;
  std::atomic<bool> stop_{false};
  std::atomic<int> broken_{0};
  std::atomic<int> reads_{0};
  std::thread thread_;
};

// The host's environment, a peer process running `command` kRounds times
// on the same build tree, and a watcher of `file`; the peer starts its
// rounds when the race is built, the host runs its own meanwhile.
class race {
 public:
  race(const char* command, std::string file) : file_(std::move(file)) {
    host.start_init(L"velmora_brenmar", nullptr);
    const std::string go = tree() + "/go";
    peer_ = std::make_unique<test_support::running_child>(
        peer(), std::vector<std::string>{command, std::to_string(kRounds), go});
    EXPECT_EQ(peer_->read_line(), "ready");
    watcher_ = std::make_unique<file_watcher>(file_);
    write_text(go, "go");
  }

  // Waits for the peer, then checks that no reader ever met a broken file.
  void finish_and_check() {
    EXPECT_EQ(peer_->read_line(), "done");
    EXPECT_EQ(peer_->finish(), 0);
    watcher_->finish();
    EXPECT_EQ(watcher_->broken(), 0);
    EXPECT_GT(watcher_->reads(), 0);
    EXPECT_TRUE(parses(file_));
    EXPECT_EQ(temporaries_in(appdata("/conf")), 0);
  }

  orvia::brenmar_env host;

 private:
  std::string file_;
  std::unique_ptr<test_support::running_child> peer_;
  std::unique_ptr<file_watcher> watcher_;
};

TEST(brenmar_env_processes, two_processes_saving_current_user_never_leave_a_broken_file) {
  IN_BUILD_TREE();
  race saving("save-users", appdata("/conf/current_user.json"));
  for (int n = 0; n < kRounds; ++n) {
    orvia::user_profile profile;
    profile.id = 50 + n % 2;
    profile.username = L"host" + std::to_wstring(profile.id);
    profile.password = L"enciphered" + std::to_wstring(n);
    saving.host.on_login_suc(&profile);
  }
  saving.finish_and_check();
  EXPECT_EQ(test_support::file_mode(appdata("/conf/current_user.json")), 0600u);
}

TEST(brenmar_env_processes, hub_slots_racing_another_list_writer_never_leave_a_broken_file) {
  IN_BUILD_TREE();
  race saving("write-cubes", appdata("/conf/1000/my_cubes.json"));
  orvia::neo* hub = orvia::neo::ins();
  for (int n = 0; n < kRounds; ++n) {
    orvia::cube_item item;
    item.key = L"host" + std::to_wstring(n % 7);
    if (n % 3 == 2) {
      hub->cube_removed(&item);
    } else {
      {
        auto records = saving.host.lock_records();
        orvia::cube_conf::sptr entry(new orvia::cube_conf);
        entry->key = item.key;
        entry->version = L"1.0.0." + std::to_wstring(n);
        saving.host.get_my_cubes()->cubes[item.key] = entry;
      }
      hub->cube_installed(&item);
    }
  }
  saving.finish_and_check();
}

TEST(brenmar_env_processes, process_that_only_read_the_list_leaves_a_newer_one_at_exit) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  const std::string file = appdata("/conf/1000/my_cubes.json");
  for (const char* command : {"hold", "hold-changed"}) {
    SCOPED_TRACE(command);
    test_support::running_child updater(peer(), {command});
    ASSERT_EQ(updater.read_line(), "started");
    // The host saves a newer list while the other process runs.
    {
      auto records = env.lock_records();
      orvia::cube_conf::sptr entry(new orvia::cube_conf);
      entry->key = L"newer";
      entry->version = L"2.0.0.0";
      env.get_my_cubes()->cubes[L"newer"] = entry;
    }
    orvia::cube_item item;
    orvia::neo::ins()->cube_installed(&item);
    const std::string saved = test_support::read_file(file);
    EXPECT_EQ(updater.finish(), 0);
    if (std::string(command) == "hold") {
      EXPECT_EQ(test_support::read_file(file), saved);
    } else {
      // A process that changed its list writes it (its own copy) at exit.
      const json::object written = object_in(file);
      bool from_peer = false;
      for (const auto& member : written)
        from_peer |= text_member(boost::any_cast<json::object>(*member.second), "key") == L"from_peer";
      EXPECT_TRUE(from_peer);
    }
  }
}

}  // namespace
