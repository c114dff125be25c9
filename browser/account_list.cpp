/*
 * Keeps the user's managed accounts in one JSON file, where each change is a cycle of lock, load,
 * edit in memory and rewrite of the whole file. Constructing a list takes the lock and then loads;
 * upsert and erase edit the loaded entries and end in save. Text that load cannot read sets a
 * damaged flag, and the changing methods refuse to write until a later load succeeds.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "browser/account_info.h"
#include "browser/tarvin_env.h"
#include "common/str_utls.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// Falls back to the main log while the environment has none.
xlogger_holder* accounts_log() {
  xlogger_holder* log = tarvin_env::ins()->log();
  return log ? log : log_ins(log_def::main_log);
}

// Moves the damaged file out of the way under a name no other file has,
// so that no later save replaces it. Returns the new name ("" on failure).
std::string move_aside(const std::string& native) {
  const std::string stem = native + ".damaged." + std::to_string(current_time());
  // Tries the stem, then stem.1 up to stem.999. lstat also finds a dangling link, and the check
  // matters because rename silently replaces an existing target.
  for (int n = 0; n < 1000; ++n) {
    const std::string target = n == 0 ? stem : stem + "." + std::to_string(n);
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0) continue;
    if (std::rename(native.c_str(), target.c_str()) == 0) return target;
    return std::string();
  }
  return std::string();
}

}  // namespace

// upsert may keep the pointer it is given, so it gets a heap copy instead of this object, which
// the caller owns. The lock is held until the list goes out of scope, after the write.
bool account_info::save() {
  account_info::sptr copy(new account_info(*this));
  account_list list;
  return list.upsert(copy);
}

account_list::account_list() : account_list(tarvin_env::ins()->conf_file(kAccountsFileName)) {}

// lock_ is built before the body runs, so the read already happens under the lock.
account_list::account_list(const std::wstring& path) : path_(path), lock_(path) { load(); }

bool account_list::load() {
  list_.clear();
  damaged_ = false;
  kept_as_.clear();
  std::string text;
  if (!read_conf_text(path_, text)) return true;  // missing: an empty list
  if (read_accounts_text(text, list_)) return true;
  damaged_ = true;
  const std::string native = platform::native_path(path_);
  const std::string aside = move_aside(native);
  if (aside.empty()) {
    // Copied before logging, whose own calls could change errno.
    const int error = errno;
    XLOG_ERR(accounts_log()) << L"accounts file damaged and cannot be moved aside (" << std::strerror(error)
                             << L"); it stays as it is, no change is saved: " << native;
  } else {
    kept_as_ = platform::utf8_to_wide(aside);
    XLOG_ERR(accounts_log()) << L"accounts file damaged; kept as " << aside << L", the list starts empty: " << native;
  }
  return false;
}

account_info::sptr account_list::find(const std::wstring& qq) const {
  account_info::sptr found(new account_info);
  for (const auto& entry : list_) {
    if (entry->qq != qq) continue;
    found->qq = entry->qq;
    found->uid = entry->uid;
    found->name = entry->name;
    found->pwd = entry->pwd;
    found->headpic = entry->headpic;
    found->lasttime = entry->lasttime;
  }
  return found;
}

bool account_list::upsert(const account_info::sptr& record) {
  if (damaged_) return false;
  bool replaced = false;
  for (auto& entry : list_) {
    if (entry->qq != record->qq) continue;
    entry->pwd = record->pwd;
    entry->uid = record->uid;
    entry->name = record->name;
    entry->headpic = record->headpic;
    entry->lasttime = record->lasttime;
    replaced = true;
    break;
  }
  if (!replaced) list_.push_back(record);
  return save();
}

bool account_list::erase(const account_info& record) {
  if (damaged_) return false;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if ((*it)->qq == record.qq) {
      list_.erase(it);
      // erase invalidates the iterator, so the loop must end here.
      break;
    }
  }
  return save();
}

bool account_list::remove(const std::wstring& qq) {
  account_info record;
  record.qq = qq;
  return erase(record);
}

std::wstring account_list::to_json_array() const { return multibyte_to_wstring(accounts_text(list_), kCodePageUtf8); }

bool account_list::save() {
  // Checked here too for direct callers: the list is empty after damage, so writing would put an
  // empty text over a file that could not be moved aside.
  if (damaged_) return false;
  conf_write_mode mode;
  mode.secret = true;   // enciphered passwords: 0600
  mode.shared = false;  // the list already holds the file's lock
  return save_conf_text(path_, accounts_text(list_), mode, accounts_log());
}

}  // namespace orvia
