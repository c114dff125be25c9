/*
 * Exercises whole-file replacement on real temporary folders, and a named lock against a second
 * process. The replacement tests judge by what is left on disk: the bytes, the mode bits and the
 * number of directory entries, where a leftover temporary would show as one too many. In the lock
 * test a peer program holds the name while a thread here blocks on it.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/named_lock.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

// Counts direct entries only: a subfolder is one, whatever it holds.
int files_in(const std::string& folder) {
  int count = 0;
  for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++count;
  return count;
}

// Sets the umask for the life of the object.
struct scoped_umask {
  // umask() returns the mask it replaces, and the mask belongs to the whole process, so nested
  // objects must end in reverse order.
  explicit scoped_umask(mode_t mask) : old(::umask(mask)) {}
  ~scoped_umask() { ::umask(old); }
  mode_t old;
};

TEST(replace_file, new_bytes_replace_the_old_and_no_temporary_file_remains) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/main.json";
  // The unnamed stream closes at the end of the statement, so the old bytes are in the file before
  // it is replaced.
  std::ofstream(path) << "old content that is longer than the new";
  platform::replace_file(path, "{ }", platform::file_access::user_and_others);
  EXPECT_EQ(test_support::read_file(path), "{ }");
  EXPECT_EQ(files_in(folder.path()), 1);
}

TEST(replace_file, modes_follow_the_access_whatever_the_umask_and_the_old_mode) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/current_user.json";
  scoped_umask mask(0);
  platform::replace_file(path, "a", platform::file_access::user_and_others);
  EXPECT_EQ(test_support::file_mode(path), 0644u);
  // A secret written over a readable file takes the file private.
  platform::replace_file(path, "b", platform::file_access::user_only);
  EXPECT_EQ(test_support::file_mode(path), 0600u);
  {
    // 0644 with the bits of 0077 removed is 0600.
    scoped_umask strict(0077);
    platform::replace_file(path, "c", platform::file_access::user_and_others);
    EXPECT_EQ(test_support::file_mode(path), 0600u);  // the umask takes bits away
  }
}

TEST(replace_file, failure_throws_and_leaves_the_old_file_and_no_temporary) {
  test_support::temp_folder folder;
  // A folder stands where the file goes: the rename is refused.
  const std::string path = folder.path() + "/my_cubes.json";
  fs::create_directory(path);
  std::ofstream(path + "/inside") << "kept";
  try {
    platform::replace_file(path, "new", platform::file_access::user_and_others);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("rename"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test_support::read_file(path + "/inside"), "kept");
  // The one entry is the folder my_cubes.json itself.
  EXPECT_EQ(files_in(folder.path()), 1);

  // A missing folder fails at the first step.
  EXPECT_THROW(platform::replace_file(folder.path() + "/no/such.json", "x", platform::file_access::user_only),
               std::system_error);
}

TEST(named_lock, lock_waits_until_the_other_process_lets_go) {
  const std::string peer = test_support::binary_folder() + "/platform_peer";
  test_support::running_child holder(peer, {"hold-lock", "conf-waiting"});
  // Waiting for this line makes sure the peer has the lock before the thread tries for it.
  ASSERT_EQ(holder.read_line(), "locked");
  std::atomic<bool> taken{false};
  platform::named_lock mine(L"conf-waiting");
  std::thread waiter([&] {
    mine.lock();
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken.load());
  // The peer must finish before the join, since the thread returns only once it has the lock.
  EXPECT_EQ(holder.finish(), 0);
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_TRUE(mine.owns_lock());
}

}  // namespace
