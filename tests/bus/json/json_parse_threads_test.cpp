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

// Each thread keeps its grammar from its first parse until it ends; threads
// that come and go build and drop theirs while others parse.
TEST(json_parse, short_lived_threads_build_and_drop_their_grammar) {
  constexpr int kWaves = 16;
  constexpr int kThreadsPerWave = 6;
  std::atomic<int> wrong{0};
  std::thread long_lived([&wrong] {
    for (int round = 0; round < 2000; ++round) {
      json::value root = json::json_parse("{\"a\":[" + std::to_string(round) + "]}");
      const auto& a = boost::any_cast<const json::array&>(*boost::any_cast<const json::object&>(*root).at("a"));
      if (boost::any_cast<int>(*a.at(0)) != round) ++wrong;
    }
  });
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerWave; ++t) {
      threads.emplace_back([wave, t, &wrong] {
        const int n = wave * 100 + t;
        json::value root = json::json_parse("{\"n\":" + std::to_string(n) + "}");
        if (boost::any_cast<int>(*boost::any_cast<const json::object&>(*root).at("n")) != n) ++wrong;
        if (!json::json_parse("{\"n\":[")->empty()) ++wrong;  // a failure left behind at thread end
      });
    }
    for (auto& thread : threads) thread.join();
  }
  long_lived.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
