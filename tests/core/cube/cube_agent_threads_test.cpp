// One agent called from two threads at once, as the host's thread and the
// periodic units call it: lists, finds and icon downloads of the same cubes.
#include <gtest/gtest.h>

#include <thread>

#include "tests/core/cube/cube_agent_test_env.h"

namespace {

using cube_test::agent_test;
using test_support::http_reply;

TEST_F(agent_test, two_threads_list_and_find_together) {
  list({{1, "Alpha", "1.0", icon_url("a.jpg")},
        {2, "Beta", "2.0", icon_url("b.jpg")},
        {3, "Gamma", "1.0", icon_url("c.jpg")}});
  install(L"Alpha", L"1.0");
  install(L"Beta", L"1.9");
  // Slow enough that both threads download the same icons at once.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    http_reply reply = http_reply::text(200, std::string("icon ") + name);
    reply.how = http_reply::delivery::slow;
    reply.piece_bytes = 2;
    reply.pause_ms = 20;
    cloud.server.route(std::string("/icons/") + name, reply);
  }
  const auto agent = make_agent();
  std::vector<std::size_t> installed_counts[2];
  int found[2] = {0, 0};
  auto work = [&](int who) {
    for (int round = 0; round < 4; ++round) {
      orvia::cube_item::sptr_vector_t out;
      std::string err;
      agent->list_cubes(orvia::cube_svc_agent::installed_cubes, out, err);
      installed_counts[who].push_back(out.size());
      std::wstring key = L"Beta", version = L"2.0";
      orvia::cube_item::sptr entry;
      if (agent->find(key, version, entry, err) && entry->install_state == 1) ++found[who];
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  for (int who = 0; who < 2; ++who) {
    EXPECT_EQ(installed_counts[who], (std::vector<std::size_t>{2, 2, 2, 2}));
    EXPECT_EQ(found[who], 4);
  }
  EXPECT_EQ(files_in_icon_folder(), (std::vector<std::string>{"Alpha-1.0.jpg", "Beta-2.0.jpg", "Gamma-1.0.jpg"}));
  EXPECT_EQ(test_support::read_file(icon_folder() + "Beta-2.0.jpg"), "icon b.jpg");
}

}  // namespace
