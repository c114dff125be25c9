// The hidden implementation of the assistant environment (kestin_env.h):
// the homes, the cloud environment, the current user, the settings, the run
// status, the skin theme, the notice store and the files that hold them
// (formats in doc/conf_records.md).
//
// Locks, taken in this order and never the other way round:
//   conf_lock_     serialises the loads and saves of main.json and
//                  current_user.json;
//   file locks     (conf_file_lock) around each write of current_user.json,
//                  which the platform line's processes write too;
//   records_lock_  guards the members below that are written after the
//                  start; held only for short copies.
#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <ostream>
#include <string>

#include "common/kestin_conf.h"
#include "common/run_status.h"
#include "common/skin_theme.h"
#include "common/user_profile.h"
#include "platform/context/xlogger.h"

namespace orvia {

class notice_store_svc;

class conf_admin_impl {
 public:
  // Empty records, on-line; makes the inter-process map's store when it can.
  conf_admin_impl();
  ~conf_admin_impl();
  conf_admin_impl(const conf_admin_impl&) = delete;
  conf_admin_impl& operator=(const conf_admin_impl&) = delete;

  void start_init(const std::wstring& world_name, xlogger_holder* log);
  void net_offline();
  bool clear_cache();
  bool clear_cookie();

  std::wstring world_name();
  kestin_conf* get_kestin_conf() { return &settings_copy_; }
  void set_kestin_conf(const kestin_conf& conf);
  boost::shared_ptr<user_profile> get_user_profile() { return profile_; }
  run_status* get_run_status() { return &run_status_; }
  std::wstring get_cur_env();
  std::wstring get_log_path();

  std::wstring mainconfs_path(const wchar_t* name);
  std::wstring rootconfs_path(const wchar_t* name);
  boost::shared_ptr<std::ostream> mainconfs_wstream(const wchar_t* name);

 private:
  // The folder "/cache/kestin/" + name of the settings copy's data home,
  // normalised.
  std::wstring kestin_cache_folder(const wchar_t* name);
  // Deletes `folder` of kestin_cache_folder: true when it is gone or was
  // never there, false when it lies outside the environment's own data
  // home, behind a link, or cannot be removed.
  bool delete_kestin_cache_folder(const std::wstring& folder);
  // The steps of start_init, in their order.
  void set_exe_run_env();
  void init_appdata_home();
  void get_kestin_home();
  void init_user_profile();
  void init_kestin_conf();
  void set_brenmar_env();
  void init_skin_theme();
  void init_notice_store();
  void publish_archives();

  // The data home + "\conf\"; throws logic_err before the start.
  std::wstring root_conf_folder();
  // data/<id>/kestin/notice_msg.db of the settings copy, normalised; makes
  // the folder.
  std::wstring notice_db_path();
  // Saves `text` as the conf file `name` at `path`; the caller holds the
  // conf lock. False (and an error line) when it could not be written.
  bool save_conf(const std::wstring& path, const wchar_t* name, const std::string& text);
  // Where a file that could not be written is told: the log given to
  // start_init, else (the launcher's architect gives none) the process's
  // main log, so that a failed write is never silent.
  xlogger_holder* failure_log() const;
  // A copy of `member`, taken under the records lock.
  template <class T>
  T locked_copy(const T& member) {
    std::lock_guard<std::mutex> hold(records_lock_);
    return member;
  }

  boost::shared_ptr<notice_store_svc> notice_store_;
  std::wstring appdata_home_;
  std::wstring kestin_home_;
  kestin_conf settings_copy_;
  boost::shared_ptr<user_profile> profile_;
  bool online_ = true;
  boost::shared_ptr<cube_ui::skin_theme> skin_theme_;
  boost::shared_ptr<kestin_conf> settings_;
  std::wstring env_word_;
  run_status run_status_;
  bool build_tree_ = false;
  std::wstring world_name_;
  xlogger_holder* log_ = nullptr;  // borrowed from start_init's caller

  std::mutex conf_lock_;     // guards every load and save of main.json and current_user.json
  std::mutex records_lock_;  // guards the members above that are written after the start
};

}  // namespace orvia
