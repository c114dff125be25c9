#include "platform/block_file_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string home_path(const char* name) { return std::string(std::getenv("HOME")) + "/" + name; }

TEST(block_file_reader, missing_file_gives_null_with_its_errno) {
  errno = 0;
  EXPECT_EQ(platform::block_file_reader::open(home_path("no-such-file")), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// Blocks of a caller's size come out whole across the 32 KiB gulps; the
// block that meets the end says so, and a file that ends on a block edge
// ends with an empty block.
TEST(block_file_reader, blocks_across_gulps_table) {
  struct row {
    std::size_t file_size, block;
    std::vector<std::size_t> sizes;
  };
  const row table[] = {
      {0, 100, {0}},
      {10, 4, {4, 4, 2}},
      {32768, 32768, {32768, 0}},
      {40000, 30000, {30000, 10000}},
      {70000, 65536, {65536, 4464}},
  };
  for (const row& r : table) {
    const std::string path = home_path("blocks.bin");
    std::string bytes(r.file_size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto reader = platform::block_file_reader::open(path);
    ASSERT_NE(reader, nullptr);
    std::vector<char> buf(r.block);
    std::vector<std::size_t> sizes;
    std::string got;
    for (;;) {
      const auto block = reader->read(buf.data(), buf.size());
      ASSERT_FALSE(block.failed);
      sizes.push_back(block.bytes);
      got.append(buf.data(), block.bytes);
      if (block.at_end) break;
    }
    EXPECT_EQ(sizes, r.sizes) << r.file_size << " by " << r.block;
    EXPECT_TRUE(got == bytes) << r.file_size << " by " << r.block;
  }
}

TEST(block_file_reader, read_error_is_told_apart_from_the_end) {
  auto reader = platform::block_file_reader::open(std::getenv("HOME"));  // a folder opens, but cannot be read
  ASSERT_NE(reader, nullptr);
  char buf[16];
  const auto block = reader->read(buf, sizeof buf);
  EXPECT_TRUE(block.failed);
  EXPECT_TRUE(block.at_end);
  EXPECT_EQ(block.bytes, 0u);
}

}  // namespace
