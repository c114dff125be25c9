/*
 * Checks a file lock that an object holds as shared or exclusive. Two objects conflict in the same
 * way within one process and across two, and the lock ends with unlock, with its object or with
 * its process. The lock files lie in the home folder, so HOME has to be set before lock_path runs.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace {

std::string lock_path(const char* name) { return std::string(std::getenv("HOME")) + "/" + name; }

TEST(file_lock, two_holders_of_one_process_conflict_as_designed) {
  const std::string path = lock_path("k.lock");
  platform::file_lock a(path, true);
  platform::file_lock b(path, false);
  struct step {
    bool a_exclusive, b_exclusive, b_gets;
  };
  // Only the last row, where both sides ask for a shared lock, lets b in beside a.
  const step table[] = {{true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const auto& s : table) {
    ASSERT_TRUE(s.a_exclusive ? a.try_lock() : a.try_lock_shared());
    EXPECT_EQ(s.b_exclusive ? b.try_lock() : b.try_lock_shared(), s.b_gets);
    EXPECT_EQ(b.owns_lock(), s.b_gets);
    // Also runs in the rows where b was refused, so unlock is called there with no lock held.
    b.unlock();
    a.unlock();
  }
  ASSERT_TRUE(a.try_lock());
  a.unlock();
  EXPECT_TRUE(b.try_lock());  // released for real
}

TEST(file_lock, lock_of_another_process_is_seen_and_released_when_it_dies) {
  const std::string path = lock_path("p.lock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::file_lock held(path, true);
    const char ok = held.try_lock_shared() ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::sleep(30);
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child reports, so the parent tries its own lock only once the child holds
  // one. The file exists by then too, which mine needs because it opens without creating.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  platform::file_lock mine(path, false);
  EXPECT_FALSE(mine.try_lock());
  EXPECT_TRUE(mine.try_lock_shared());
  mine.unlock();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(mine.try_lock());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(file_lock, missing_file_without_create_throws) {
  // Here even the folder is missing, in the next line only the file; without create both throw.
  EXPECT_THROW(platform::file_lock(lock_path("absent/none.lock"), false), std::system_error);
  EXPECT_THROW(platform::file_lock(lock_path("absent.lock"), false), std::system_error);
}

}  // namespace

namespace {

TEST(file_lock, open_existing_answers_null_for_no_file_and_its_end_frees_the_lock) {
  EXPECT_EQ(platform::file_lock::open_existing(lock_path("never-made.lock")), nullptr);
  const std::string path = lock_path("existing.lock");
  platform::file_lock writer(path, true);
  // A file where a folder should be is an error, not an absent lock.
  EXPECT_THROW(platform::file_lock::open_existing(path + "/x"), std::system_error);
  auto reader = platform::file_lock::open_existing(path);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->try_lock_shared());
  EXPECT_FALSE(writer.try_lock());
  reader.reset();  // no unlock: ending the holder releases its lock
  EXPECT_TRUE(writer.try_lock());
}

}  // namespace
