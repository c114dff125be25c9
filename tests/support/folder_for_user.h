// A folder that another user can reach, for tests that run a program as
// that user (as root: fork, setgid, setuid, exec). The build's folder may
// lie where that user cannot go (a clone below a 0700 temporary folder or a
// home folder), so such a test runs a copy of the program placed here, with
// the build's shared libraries it loads beside it.
//
// Not thread-safe; one object per test. Not copyable.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class folder_for_user {
 public:
  // Makes a fresh folder (mode 0755) below the first of $TMPDIR, /tmp,
  // /var/tmp and /dev/shm where the user `uid` (group `gid`) can enter it,
  // which is checked by a child process running as that user; so only root
  // can make one. made() tells whether it worked, reason() why not.
  folder_for_user(uid_t uid, gid_t gid);
  // Removes the folder and everything in it.
  ~folder_for_user();
  folder_for_user(const folder_for_user&) = delete;
  folder_for_user& operator=(const folder_for_user&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

  // Copies the program `name` of the test binary's folder into the folder,
  // with every shared library of that folder that the program loads, and
  // checks that the user can run it there. Returns the copy's path, or ""
  // when that failed (reason() says why).
  std::string copy_program(const std::string& name);

 private:
  // True when a child process running as the user can reach `path` with
  // access mode `mode` (R_OK, X_OK...).
  bool user_can(const std::string& path, int mode) const;

  uid_t uid_;
  gid_t gid_;
  std::string path_;
  std::string reason_;
};

}  // namespace test_support
