// Reading and writing the configuration files of both product lines (the
// JSON records of the conf folders). Every write replaces the file whole
// (platform/atomic_file.h); a file that holds a password is private to the
// user; a file that several processes write (current_user.json, written by
// the platform, the assistant and the updater; my_cubes.json) is written
// under its cross-process lock. A write that fails is logged, never lost in
// silence. Formats in doc/conf_records.md.
//
// Thread-safe: no state of its own; the cross-process lock also excludes
// the threads of one process.
#pragma once

#include <boost/shared_ptr.hpp>
#include <ostream>
#include <string>

#include "platform/context/xlogger.h"
#include "platform/named_lock.h"

namespace orvia {

// How a configuration file is written.
struct conf_write_mode {
  bool secret = false;  // holds a password, even enciphered: the file is 0600
  bool shared = false;  // other processes write it too: under its conf_file_lock
};

// How the configuration file named `file_name` (a bare name such as
// "current_user.json") is written by every component of both lines:
//   secret: current_user.json, auto_login.json, login_setting.json and
//           user_profile.json (each holds a password);
//   shared: current_user.json (the platform, the assistant and the updater
//           write it) and my_cubes.json (the host's cube check writes it
//           beside the environment).
// Any other name is neither.
conf_write_mode conf_write_mode_for(const std::wstring& file_name);

// The cross-process lock of one configuration file, held for the life of
// the object: every writer of the file, in this process or another, takes
// it around its write. It is a named lock (platform/named_lock.h) whose name
// comes from the file's native path, so all spellings of one path ('\' or
// '/') share one lock. Released when the object goes or the process dies.
// One object per holder; not copyable.
class conf_file_lock {
 public:
  // Waits until the lock of `path` is held. Throws std::system_error or
  // platform::runtime_folder_error when the lock file cannot be used.
  explicit conf_file_lock(const std::wstring& path);
  conf_file_lock(const conf_file_lock&) = delete;
  conf_file_lock& operator=(const conf_file_lock&) = delete;

  // The lock name of `path`: "conf-" and the MD5 of its native path.
  static std::wstring lock_name_for(const std::wstring& path);

 private:
  platform::named_lock lock_;
};

// Puts the whole content of the file `path` into `text` and returns true;
// false, `text` untouched, when the file does not open for reading (missing,
// a folder, no permission) or a read fails.
bool read_conf_text(const std::wstring& path, std::string& text);

// Replaces the file `path` (its folder must exist) with `text`, as `mode`
// says. True when written. Otherwise false: the old file stays as it was and
// an error line naming the file and the system's reason goes to `log` (null:
// no line). Throws nothing.
bool save_conf_text(const std::wstring& path, const std::string& text, conf_write_mode mode, xlogger_holder* log);

// A write stream on the file `path`: it gathers what is written and saves
// it with save_conf_text (with `mode` and `log`) when the last pointer goes,
// so a reader never sees the file half written. A failed save is logged.
// `log` is borrowed until then.
boost::shared_ptr<std::ostream> open_conf_ostream(const std::wstring& path, conf_write_mode mode, xlogger_holder* log);

}  // namespace orvia
