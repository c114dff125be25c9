#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bus/json/json_parse.h"

namespace {

// Spirit classic keeps process-wide bookkeeping of grammar objects; parses on
// several threads at once must each get their own, correct tree.
TEST(json_parse, parses_on_several_threads_give_each_their_own_tree) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < kRounds; ++round) {
        const int n = t * 1000 + round;
        const std::string text =
            "{\"id\":" + std::to_string(n) + ",\"list\":[{\"a\":1.5},{\"b\":\"x\"}],\"bad\":" + (round % 3 ? "1" : "[") + "}";
        json::value root = json::json_parse(text);
        const bool should_fail = round % 3 == 0;
        if (should_fail != root->empty()) {
          ++wrong;
        } else if (!should_fail && boost::any_cast<int>(*boost::any_cast<json::object>(*root).at("id")) != n) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
