/*
 * Checks a lock known by its name across two processes: a helper program takes it and reports on
 * its stdout, while the test probes the same name and later takes it itself. The lock's file is
 * examined too, for its mode, its name and whether a started program inherits its descriptor.
 */
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/child_process.h"

namespace {

const std::string& peer() {
  static const std::string path = test_support::binary_folder() + "/platform_peer";
  return path;
}

TEST(named_lock, another_process_holding_the_lock_is_seen_and_blocks) {
  EXPECT_FALSE(platform::named_lock::held_elsewhere(L"Pallisk single"));
  {
    test_support::running_child holder(peer(), {"hold-lock", "Pallisk single"});
    // Reading this line first guarantees that the helper has the lock before the probes below.
    ASSERT_EQ(holder.read_line(), "locked");
    EXPECT_TRUE(platform::named_lock::held_elsewhere(L"Pallisk single"));
    platform::named_lock mine(L"Pallisk single");
    EXPECT_FALSE(mine.try_lock());
    EXPECT_EQ(holder.finish(), 0);
  }
  // The kernel let go of the lock when the holder ended.
  platform::named_lock mine(L"Pallisk single");
  EXPECT_TRUE(mine.try_lock());
  // The probe answers true to the holder's own process as well.
  EXPECT_TRUE(platform::named_lock::held_elsewhere(L"Pallisk single"));
  mine.unlock();
  EXPECT_FALSE(platform::named_lock::held_elsewhere(L"Pallisk single"));
}

TEST(named_lock, descriptor_is_not_inherited_by_started_programs) {
  platform::named_lock mine(L"kestin");
  ASSERT_TRUE(mine.try_lock());
  const std::string file = platform::named_lock::file_for(L"kestin");
  auto child = test_support::run_child(peer(), {"count-fds-to", file});
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.out, "0\n");

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(named_lock, names_become_safe_file_names) {
  // Both kinds of slash and the space become underscores while dots stay, so the result is one
  // file name and cannot climb out of its folder.
  const std::string file = platform::named_lock::file_for(L"../a/b\\c d");
  EXPECT_EQ(file.substr(file.rfind('/') + 1), ".._a_b_c_d.lock");
}

}  // namespace
