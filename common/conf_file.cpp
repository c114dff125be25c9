/*
 * Moves configuration text between memory and disk, one whole file at a time. Reading gathers the
 * bytes in a local string and hands them over only at the end. Writing ends in save_conf_text,
 * called directly or by the stream from open_conf_ostream, and the mode passed in picks the file's
 * access and whether the lock is held.
 */
#include "common/conf_file.h"

#include <exception>
#include <fstream>
#include <sstream>

#include "common/md5.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// Saves what was written to it when it is destroyed (with its last
// shared pointer).
class conf_ostream : public std::ostringstream {
 public:
  conf_ostream(std::wstring path, conf_write_mode mode, xlogger_holder* log)
      : path_(std::move(path)), mode_(mode), log_(log) {}
  // The base class's buffer still exists while this body runs, so str() gives the whole text; the
  // save's result is dropped, as a destructor cannot return it.
  ~conf_ostream() override { save_conf_text(path_, str(), mode_, log_); }

 private:
  std::wstring path_;
  conf_write_mode mode_;
  xlogger_holder* log_;
};

}  // namespace

conf_write_mode conf_write_mode_for(const std::wstring& file_name) {
  conf_write_mode mode;
  mode.secret = file_name == L"current_user.json" || file_name == L"auto_login.json" ||
                file_name == L"login_setting.json" || file_name == L"user_profile.json";
  mode.shared = file_name == L"current_user.json" || file_name == L"my_cubes.json";
  return mode;
}

conf_file_lock::conf_file_lock(const std::wstring& path) : lock_(lock_name_for(path)) { lock_.lock(); }

std::wstring conf_file_lock::lock_name_for(const std::wstring& path) {
  md5 digest(platform::native_path(path));
  return L"conf-" + platform::utf8_to_wide(digest.to_string());
}

bool read_conf_text(const std::wstring& path, std::string& text) {
  std::ifstream in(platform::native_path(path), std::ios::binary);
  if (!in.good()) return false;
  // Read in pieces of 1,024 bytes until the end or an error; a folder opens
  // but fails at the first read, and counts as missing.
  std::string content;
  // A file of 2,500 bytes comes as 1,024, 1,024 and 452: the short last read sets the fail state,
  // and the gcount() test keeps its bytes.
  char piece[1024];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) content.append(piece, static_cast<size_t>(in.gcount()));
  // A normal end sets eof and fail too, so only bad marks a read error.
  if (in.bad()) return false;
  text.swap(content);
  return true;
}

bool save_conf_text(const std::wstring& path, const std::string& text, conf_write_mode mode, xlogger_holder* log) {
  const std::string native = platform::native_path(path);
  const auto access = mode.secret ? platform::file_access::user_only : platform::file_access::user_and_others;
  try {
    if (mode.shared) {
      // Taken inside the try, so a lock that cannot be had is logged and returns false like a
      // failed write.
      conf_file_lock hold(path);
      platform::replace_file(native, text, access);
    } else {
      platform::replace_file(native, text, access);
    }
    return true;
  } catch (const std::exception& e) {
    XLOG_ERR(log) << L"cannot write the configuration file " << native << L": " << e.what();
    return false;
  }
}

boost::shared_ptr<std::ostream> open_conf_ostream(const std::wstring& path, conf_write_mode mode, xlogger_holder* log) {
  return boost::shared_ptr<std::ostream>(new conf_ostream(path, mode, log));
}

}  // namespace orvia
