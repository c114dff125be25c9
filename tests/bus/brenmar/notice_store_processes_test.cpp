// The platform's notice store shared by several processes on one file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bus/brenmar/notice_store_svc.h"
#include "tests/support/child_process.h"

namespace {

TEST(notice_store_processes, processes_creating_one_new_store_together_all_succeed) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/notice_msg.db";
  const std::string go = folder.path() + "/go";
  const std::string peer = test_support::binary_folder() + "/notice_store_peer";
  constexpr int kPeers = 8;
  constexpr int kNotices = 20;
  std::vector<std::unique_ptr<test_support::running_child>> peers;
  for (int n = 0; n < kPeers; ++n) {
    peers.push_back(std::make_unique<test_support::running_child>(
        peer, std::vector<std::string>{path, go, std::to_string(kNotices)}));
  }
  // The peers are given this path before the file exists; it is written only once the loop has
  // made all eight child objects.
  std::ofstream(go) << "go";
  for (auto& child : peers) EXPECT_EQ(child->finish(), 0);
  // Opened after finish() has returned for all eight peers, so the count is of their completed
  // work: 8 * 20 = 160. A notice lost or stored twice would change it.
  orvia::notice_store_svc store(path, nullptr);
  EXPECT_EQ(store.get_total_cnt(orvia::notice_msg::all_notices), kPeers * kNotices);
}

}  // namespace
