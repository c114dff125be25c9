// The hidden implementation of the platform environment (brenmar_env.h):
// the folders, the cloud environment, the current user, the user's settings
// and cubes, the run status, the skin theme and the notice store, and the
// configuration files that hold them (formats in doc/conf_records.md).
//
// Locks, always taken in this order and never the other way round:
//   conf_lock_     serialises the loads and saves of the configuration files;
//   file locks     (conf_file_lock) around each write of a file that other
//                  processes write too;
//   records_lock_  guards every member a login rewrites; held only for short
//                  copies, never across a file operation or a signal.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/brenmar_conf.h"
#include "common/conf_file.h"
#include "common/cube_conf.h"
#include "common/run_status.h"
#include "common/skin_theme.h"
#include "common/user_profile.h"
#include "platform/context/xlogger.h"

namespace orvia {

class notice_store_svc;
struct cube_item;

class conf_admin_impl {
 public:
  conf_admin_impl();
  // Writes my_cubes.json when my cubes changed since they were last loaded
  // or saved, then lets go of everything (the hub slots first).
  ~conf_admin_impl();
  conf_admin_impl(const conf_admin_impl&) = delete;
  conf_admin_impl& operator=(const conf_admin_impl&) = delete;

  // The start and login sequences.
  void start_init(const std::wstring& world_name, xlogger_holder* log);
  void on_login_suc(user_profile* profile);
  void restart(const user_profile& profile);
  void net_offline();
  void update_brenmar_env(const std::wstring& env);

  // Readers and writers of the in-memory records, under the records lock.
  std::wstring world_name();
  brenmar_conf* get_brenmar_conf() { return &settings_copy_; }
  void set_brenmar_conf(const brenmar_conf& conf);
  brenmar_conf brenmar_conf_copy();
  cube_list_conf* get_my_cubes() { return &my_cubes_; }
  cube_list_conf my_cubes_copy();
  run_status* get_run_status() { return &run_status_; }
  run_status run_status_copy();
  std::wstring get_cur_env();
  std::wstring get_sys_type();
  bool can_post2nimbra();
  boost::shared_ptr<user_profile> get_user_profile();
  user_profile user_profile_copy();
  std::wstring get_log_path();
  std::wstring get_main_version();
  std::recursive_mutex& records_lock() { return records_lock_; }

  // The configuration files.
  std::wstring rootconfs_path(const wchar_t* name);
  std::wstring mainconfs_path(const wchar_t* name);
  std::wstring cubeconfs_path(const wchar_t* first, const wchar_t* second);
  std::wstring get_notice_db_path();
  boost::shared_ptr<std::ostream> mainconfs_wstream(const wchar_t* name);

  void load_main_conf(brenmar_conf& record);
  void save_main_conf(brenmar_conf* conf);
  void load_my_cubes();
  void save_my_cubes();
  bool keep_cube_version(const std::wstring& key, const std::wstring& version);
  void load_current_user(user_profile& profile);
  void save_current_user(user_profile* profile);
  void save_user_profile(const user_profile& profile);
  void init_sys_type();
  bool need_login();
  void get_autologin_profile(user_profile* profile);
  void get_login_setting(user_profile* profile);
  bool is_auto_login();
  void set_auto_login(bool on);
  void set_save_password(bool on);
  void load_last_user(user_profile* profile);
  void set_brenmar_env();

  // The hub slots.
  void on_cube_uninstalled(cube_item* item);
  void on_cube_installed(cube_item* item);

 private:
  void set_exe_run_env();
  void init_appdata_home();
  void get_brenmar_home();
  void init_user_profile();
  void init_brenmar_conf();
  void init_skin_theme();
  void init_notice_store();
  void connect_hub_slots();

  void select_environment(const std::wstring& word);
  // Saves `text` as the file `name` at `path`; the caller holds the conf
  // lock. False (and an error line) when it could not be written.
  bool save_conf(const std::wstring& path, const wchar_t* name, const std::string& text);
  // save_my_cubes with the conf lock held by the caller.
  void save_my_cubes_locked();
  void save_login_file(const wchar_t* name, bool on);
  void read_login_file(const wchar_t* name, user_profile* profile);
  // The data home + "\conf\"; throws logic_err before the start.
  std::wstring root_conf_folder();
  int current_user_id();
  std::wstring appdata_home();
  std::wstring brenmar_home();
  brenmar_conf brenmar_conf_copy_of_main();
  // A copy of `member` (one of the records below), taken under the records lock.
  template <class T>
  T locked_copy(const T& member) {
    std::lock_guard<std::recursive_mutex> hold(records_lock_);
    return member;
  }

  std::wstring appdata_home_;
  std::wstring brenmar_home_;
  brenmar_conf settings_copy_;
  boost::shared_ptr<user_profile> profile_;
  bool service_reachable_ = true;
  cube_list_conf my_cubes_;
  std::string my_cubes_saved_text_;  // my cubes as last loaded or saved
  boost::shared_ptr<cube_ui::skin_theme> skin_theme_;
  boost::shared_ptr<notice_store_svc> notice_store_;
  boost::shared_ptr<brenmar_conf> main_settings_;
  std::wstring env_word_;
  run_status run_status_;
  bool build_tree_ = false;
  std::wstring world_name_;
  std::atomic<xlogger_holder*> log_{nullptr};  // borrowed from start_init's caller
  std::wstring sys_type_ = L"velmora";

  // Themes and stores a login replaced: readers that took their pointers
  // from the process context before the login may still use them.
  std::vector<boost::shared_ptr<cube_ui::skin_theme>> replaced_themes_;
  std::vector<boost::shared_ptr<notice_store_svc>> replaced_stores_;

  boost::signals2::scoped_connection settings_changed_slot_;
  boost::signals2::scoped_connection cube_removed_slot_;
  boost::signals2::scoped_connection cube_installed_slot_;

  std::mutex conf_lock_;               // guards every configuration-file load and save
  std::recursive_mutex records_lock_;  // guards the members above that a login rewrites
};

}  // namespace orvia
