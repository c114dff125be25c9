/*
 * Goes through a snapshot of the user's cubes, reinstalling those with missing files and dropping
 * those the catalogue has withdrawn. Removal is two-staged: a key goes into removed_, which keeps
 * it out of each later save of the pass, while the list in memory still holds the cube until the
 * final reload reads the saved file back. The records lock is held only around list access, not
 * during catalogue calls or downloads.
 */
#include "core/cube/cube_check_svc.h"

#include <boost/make_shared.hpp>
#include <filesystem>
#include <ostream>

#include "bus/brenmar/brenmar_env.h"
#include "common/orvia_err.h"
#include "core/cube/cube_download_task.h"
#include "core/cube/cube_names.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

xlogger_holder* main_log() { return log_ins(log_def::main_log); }

// The error_code form does not throw on a file system error: a path that cannot be examined counts
// as missing.
bool exists(const std::wstring& path) {
  std::error_code ignored;
  return std::filesystem::exists(platform::native_path(path), ignored);
}

}  // namespace

cube_check_svc::cube_check_svc(orvia::brenmar_conf* conf, orvia::nimbra::cube_svc* svc, orvia::cube_list_conf* cubes)
    : conf_(conf), svc_(svc), cubes_(cubes) {}

void cube_check_svc::check() {
  orvia::brenmar_env* env = orvia::brenmar_env::ins();
  orvia::cube_conf::sptr_map_t entries;
  {
    auto records = env->lock_records();
    if (cubes_->cubes.empty()) return;
    // Copies the map, not the cubes: the snapshot shares its cube objects with the list, so a
    // version or position changed during the pass shows in both.
    entries = cubes_->cubes;
  }
  removed_.clear();
  for (const auto& entry : entries) {
    const orvia::cube_conf::sptr cube = entry.second;
    try {
      // An exception from the catalogue query ends the work on this cube only; the cube stays
      // listed and the loop goes on.
      if (!is_cube_integrity(cube)) reinstall_cube(cube);
    } catch (const std::exception& e) {
      XLOG_ERR(main_log()) << L"cube " << entry.first << L" kept, not checked: " << orvia::error_text(e);
    }
  }
  removed_.clear();
  env->reload_my_cubes();
}

bool cube_check_svc::is_cube_integrity(orvia::cube_conf::sptr cube) {
  std::wstring key = cube->key;
  std::wstring version = cube->version;
  orvia::cube_item::sptr item;
  std::string err;
  // Being unknown at the installed version does not remove the cube yet: false leads to
  // reinstall_cube, which asks for the latest version and removes the cube only if that is not
  // found either.
  if (!svc_->find(key, version, item, err) || !item) return false;
  if (item->lifestatus != L"normal") {
    XLOG_INFO(main_log()) << L"cube " << key << L" is " << item->lifestatus << L" in the catalogue";
    uninstall_cube(cube);
    // True although the cube was just removed, so that check does not install it again.
    return true;
  }
  if (!exists(conf_->modules_path() + orvia::cube_key_version(*item))) return false;
  // Key "abc" at version "1.2" is looked up as "abc_1.2.dll", passed through program_file_name,
  // the same name the download task gives the runtime copy.
  return exists(conf_->runtime_path() +
                platform::program_file_name(item->key + L"_" + item->version + L".dll"));
}

void cube_check_svc::reinstall_cube(orvia::cube_conf::sptr cube) {
  std::wstring key = cube->key;
  // The text "NULL" in place of a version asks the catalogue for its latest one.
  std::wstring latest = L"NULL";
  orvia::cube_item::sptr item;
  std::string err;
  bool found = false;
  try {
    found = svc_->find(key, latest, item, err) && item;
  } catch (const std::exception& e) {
    XLOG_ERR(main_log()) << L"cube " << key << L" kept, the catalogue could not be asked: " << orvia::error_text(e);
    return;
  }
  if (!found) {
    XLOG_INFO(main_log()) << L"cube " << key << L" is not in the catalogue: " << err;
    uninstall_cube(cube);
    return;
  }
  try {
    // The task only borrows the entry; item keeps it alive until execute returns.
    orvia::cube_download_task task(item.get(), true);
    task.execute(nullptr);
  } catch (const std::exception& e) {
    XLOG_ERR(main_log()) << L"cube " << key << L" kept, its reinstall failed: " << orvia::error_text(e);
    return;
  }
  {
    auto records = orvia::brenmar_env::ins()->lock_records();
    // The lock was free during the download, so the key is looked up again instead of trusting
    // that the cube is still listed.
    const auto listed = cubes_->cubes.find(key);
    if (listed != cubes_->cubes.end()) listed->second->version = item->version;
  }
  XLOG_INFO(main_log()) << L"cube " << key << L" reinstalled at version " << item->version;
  save_list();
}

void cube_check_svc::uninstall_cube(orvia::cube_conf::sptr cube) {
  removed_.insert(cube->key);
  {
    auto records = orvia::brenmar_env::ins()->lock_records();
    int position = 0;
    // Closes the gap in the positions: with a, b and c listed and b removed, a gets 0 and c gets
    // 1. Removed cubes are skipped, not erased.
    for (auto& entry : cubes_->cubes)
      if (removed_.count(entry.first) == 0) entry.second->pos_index = position++;
  }
  XLOG_INFO(main_log()) << L"cube " << cube->key << L" " << cube->version << L" removed from my cubes";
  save_list();
}

bool cube_check_svc::is_need_update(orvia::cube_conf::sptr cube) {
  std::wstring key = cube->key;
  std::wstring latest = L"NULL";
  orvia::cube_item::sptr item;
  std::string err;
  return svc_->find(key, latest, item, err) && item && item->version != cube->version;
}

void cube_check_svc::save_list() {
  orvia::brenmar_env* env = orvia::brenmar_env::ins();
  std::string text;
  {
    auto records = env->lock_records();
    // The filtered list is built from copies and turned into text under the lock; the file is
    // written after the lock is released.
    orvia::cube_list_conf kept;
    for (const auto& entry : cubes_->cubes)
      if (removed_.count(entry.first) == 0) kept.cubes[entry.first] = boost::make_shared<orvia::cube_conf>(*entry.second);
    text = kept.to_string();
  }
  boost::shared_ptr<std::ostream> out = env->mainconfs_wstream(L"my_cubes.json");
  *out << text;
}
