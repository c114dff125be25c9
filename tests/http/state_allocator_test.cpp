// The parser machines' state blocks: recycled per thread by size class,
// bounded, freed on any thread, given back when a thread ends.
#include "http/state_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/http/walle_test_kit.h"

namespace {

namespace blocks = http::state_blocks;

TEST(state_allocator, a_dropped_block_serves_the_next_one_of_its_size_class) {
  void* first = blocks::take(40);
  std::memset(first, 1, 40);
  blocks::give(first, 40);
  // 40 and 48 bytes share the class of 33 to 48 bytes.
  void* second = blocks::take(48);
  std::memset(second, 2, 48);
  if (blocks::recycling()) {
    EXPECT_EQ(second, first);
  }
  blocks::give(second, 48);
  // A block above the largest class is never kept.
  void* large = blocks::take(blocks::kMaxRecycled + 1);
  std::memset(large, 3, blocks::kMaxRecycled + 1);
  blocks::give(large, blocks::kMaxRecycled + 1);
  EXPECT_EQ(blocks::kept_blocks(blocks::kMaxRecycled + 1), 0u);
}

TEST(state_allocator, a_thread_keeps_at_most_the_list_limit_per_class) {
  std::thread worker([] {
    std::vector<void*> taken;
    for (std::size_t i = 0; i < blocks::kListLimit + 30; ++i) taken.push_back(blocks::take(100));
    for (void* block : taken) blocks::give(block, 100);
    EXPECT_EQ(blocks::kept_blocks(100), blocks::recycling() ? blocks::kListLimit : 0u);
    blocks::give(blocks::take(100), 100);
    EXPECT_EQ(blocks::kept_blocks(100), blocks::recycling() ? blocks::kListLimit : 0u);
  });
  worker.join();
}

TEST(state_allocator, blocks_taken_on_one_thread_are_given_back_on_another) {
  std::vector<void*> taken;
  std::thread taker([&taken] {
    for (int i = 0; i < 40; ++i) {
      void* block = blocks::take(24);
      std::memset(block, i, 24);
      taken.push_back(block);
    }
  });
  taker.join();
  std::thread giver([&taken] {
    for (void* block : taken) blocks::give(block, 24);
    EXPECT_EQ(blocks::kept_blocks(24), blocks::recycling() ? 40u : 0u);
  });
  // The giver's lists go back to the heap when it ends (a leak checker
  // would report them otherwise).
  giver.join();
}

TEST(state_allocator, machines_on_recycled_states_parse_alike_every_time) {
  const std::string input = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nnope!";
  for (int round = 0; round < 50; ++round) {
    const http_test::resp_outcome out = http_test::run_response(input);
    ASSERT_EQ(out.error.value(), 0);
    ASSERT_EQ(out.forwarded, input);
    ASSERT_EQ(out.resp->status, 404);
  }
}

}  // namespace
