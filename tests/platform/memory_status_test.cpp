// Reading the /proc "key: value kB" files, and the figures they give.
#include <gtest/gtest.h>

#include "platform/memory_status.h"
#include "platform/system_info.h"

namespace {

struct field_case {
  const char* name;
  const char* text;
  const char* key;
  std::optional<std::uint64_t> bytes;
};

// A figure followed by kB is multiplied by 1024, so 4 kB gives 4096, while one without a unit is
// taken as it stands. The key must fill the line from its start to the colon. 18446744073709551615
// still fits 64 bits but its product with 1024 does not, and the row with one more digit does not
// fit even before that; both must give nullopt rather than a wrapped number.
TEST(memory_status, proc_fields_table) {
  const field_case cases[] = {
      {"kB", "MemTotal:       16305644 kB\nMemFree: 1 kB\n", "MemTotal", 16305644ull * 1024},
      {"later line", "MemTotal: 5 kB\nMemAvailable:  7 kB\n", "MemAvailable", 7ull * 1024},
      {"no unit", "Threads:\t12\n", "Threads", 12},
      {"last line without end", "VmRSS:\t  4 kB", "VmRSS", 4096},
      {"prefix of a longer key", "VmRSSx: 4 kB\n", "VmRSS", std::nullopt},
      {"key inside a line", "xVmRSS: 4 kB\n", "VmRSS", std::nullopt},
      {"missing", "MemTotal: 5 kB\n", "MemFree", std::nullopt},
      {"no number", "VmRSS: kB\n", "VmRSS", std::nullopt},
      {"too large for kB", "VmRSS: 18446744073709551615 kB\n", "VmRSS", std::nullopt},
      {"too many digits", "VmRSS: 184467440737095516150\n", "VmRSS", std::nullopt},
      {"empty text", "", "VmRSS", std::nullopt},
      {"empty key", ": 5 kB\n", "", std::nullopt},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::proc_field_bytes(c.text, c.key), c.bytes);
  }
}

TEST(memory_status, status_figures_are_consistent) {
  const platform::memory_status status = platform::read_memory_status();
  EXPECT_GT(status.total_physical, 0u);
  EXPECT_LE(status.available_physical, status.total_physical);
  EXPECT_LE(status.memory_load, 100u);
  EXPECT_GT(status.available_virtual, 0u);
  // Strictly less, because the running test has itself mapped part of its address space.
  EXPECT_LT(status.available_virtual, status.total_virtual);
}

TEST(memory_status, walk_finds_this_process) {
  // Stays false if the walk misses the test's own pid, or lists it without resident memory or a
  // name.
  bool found = false;
  for (const platform::process_memory& process : platform::list_process_memory())
    if (process.pid == platform::process_id()) found = process.resident > 0 && !process.exe_name.empty();
  EXPECT_TRUE(found);
}

}  // namespace
