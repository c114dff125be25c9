// The environment of the platform line: where its folders are, which cloud
// environment it talks to, who the current user is, the user's settings and
// cubes, the run status, the skin theme and the notice store. One per
// process (ins()); the platform core starts it (start_init) and restarts it
// for each user who logs in (on_login_suc); the updater starts it too.
//
// start_init publishes in the process context (platform/context/context.h),
// each value a raw pointer in a boost::any that the environment owns and
// readers never free:
//   "user_profile"      orvia::user_profile*     the current user
//   "main_conf"         orvia::brenmar_conf*     the settings as loaded from main.json
//   "skin_theme"        cube_ui::skin_theme*     new at every start and login
//   "my_cubes_conf"     orvia::cube_list_conf*   the user's cubes
//   "run_status"        orvia::run_status*       on-line flag and release status
//   "notice_store_svc"  orvia::notice_store_svc* the user's notice store, new at every start and login
// A theme or store that a login replaced stays alive, and usable, until the
// environment ends; readers look the key up again after a login to see the
// new user's.
//
// Files (folders below the data home; formats in doc/conf_records.md): the
// root conf folder holds current_user.json, auto_login.json,
// login_setting.json and system_conf.json; the user's conf folder (conf/<id>)
// holds main.json, my_cubes.json and user_profile.json; data/<id> holds
// notice_msg.db; resources/env.dat of the install tree holds the word dev,
// alpha or anything else for release. Every write replaces its file whole;
// the files holding a password are 0600; current_user.json and my_cubes.json
// are written under their cross-process locks; a write that fails is logged
// in the start log.
//
// Thread-safety: ins() must first run before other threads use the
// environment. start_init and on_login_suc run on their caller's thread.
// Every other operation may run on any thread: the file operations take the
// environment's conf lock, the in-memory records are copied and rewritten
// under its records lock. The pointers that the getters and the process
// context give stay valid, but their records change at a login: a reader on
// another thread holds lock_records() while it reads through them, or takes
// the copies (*_copy).
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "common/brenmar_conf.h"
#include "common/cube_conf.h"
#include "common/run_status.h"
#include "common/skin_theme.h"
#include "common/user_profile.h"
#include "platform/context/xlogger.h"

namespace orvia {

class conf_admin_impl;

class DORVEEN_API brenmar_env {
 public:
  // The process-wide environment, built empty on the first call and
  // destroyed at exit. Not locked: the first call must come before other
  // threads use it.
  static brenmar_env* ins();

  // An empty environment: no folders, fresh records, release status 0,
  // on-line false, service reachable.
  brenmar_env();
  // Writes my_cubes.json when my cubes changed since they were last loaded
  // or saved (so a process that only read them never overwrites a newer list
  // of another process), then lets go of everything.
  ~brenmar_env();
  brenmar_env(const brenmar_env&) = delete;
  brenmar_env& operator=(const brenmar_env&) = delete;

  // Starts the environment for the world `world_name`, logging to `log`
  // (borrowed for the environment's life; null: no log lines): decides the
  // build-tree mode (VELMORA_SPACE) and the homes, loads and writes back the
  // current user (current_user.json; an id of 0 or below becomes the
  // anonymous 1000) and the settings (main.json), creates the folders, reads
  // env.dat and system_conf.json, sets up the reply cache, makes the skin
  // theme, loads my cubes, opens the notice store, publishes the six keys and
  // connects the hub slots of signals 6, 8 and 10 (once per environment,
  // however often it starts). Throws brenmar_err "没有找到数据目录，请重新安装"
  // without a data home, conf_err for a damaged file, CppSQLite3Exception
  // when the notice store cannot be opened, boost::filesystem errors when a
  // folder cannot be made; what ran before the failure stays done.
  void start_init(const std::wstring& world_name, xlogger_holder* log);
  std::wstring world_name();

  // The settings copy: what set_brenmar_conf last gave, else the settings as
  // loaded at the last start or login. Valid for the environment's life.
  brenmar_conf* get_brenmar_conf();
  // Copies `conf` into the settings copy; nothing is written.
  void set_brenmar_conf(brenmar_conf& conf);
  // Writes `conf` to the user's main.json (null: nothing).
  void keep_brenmar_conf(brenmar_conf* conf);

  // The user's cubes; valid for the environment's life.
  cube_list_conf* get_my_cubes();
  // Empties my cubes and loads the user's my_cubes.json (a missing file
  // leaves the list empty). Throws conf_err for a damaged file; the list is
  // then empty.
  void reload_my_cubes();
  // Gives the entry `key` of my cubes the version `version` and writes
  // my_cubes.json, as one step among the environment's other loads and
  // saves of the list (under its conf lock), so that a save another thread
  // began meanwhile neither overwrites the new version nor is overwritten
  // by an older list. False, and nothing written, when my cubes have no
  // such entry. A write that fails is logged.
  bool keep_cube_version(const std::wstring& key, const std::wstring& version);

  run_status* get_run_status();
  // The word of env.dat (or of update_brenmar_env).
  std::wstring get_cur_env();
  // "drassel" when system_conf.json says so, else "velmora".
  std::wstring get_sys_type();
  // True in the dev environment, elsewhere only for the system user "cube".
  bool can_post2nimbra();
  // False only when system_conf.json opens and says need_login 0. Throws
  // conf_err for a damaged file.
  bool need_login();

  // Restarts the environment for the user `profile` who just logged in
  // (password already enciphered): current_user.json, the user's main.json,
  // env.dat, system_conf.json, a new skin theme, user_profile.json, my cubes,
  // a new notice store; then fires hub signal 3, then signal 1, on this
  // thread. Throws as start_init (null: nothing happens).
  void on_login_suc(user_profile* profile);
  // The cloud service is unusable: on-line flag false, an error line, and
  // the reply cache keeps its replies for good (offline rules).
  void net_offline();
  // Selects the environment of `env`: "dev" 0, "alpha" 1, any other word 2
  // (case counts); the cache is left as it is.
  void update_brenmar_env(std::wstring env);

  // Saved logins in the root conf folder. set_auto_login(true) and
  // set_save_password(true) write the current user to auto_login.json and
  // login_setting.json (0600, password enciphered); false deletes the file.
  void set_auto_login(bool on);
  void set_save_password(bool on);
  // True when auto_login.json opens for reading.
  bool is_auto_login();
  // Fill `profile` from auto_login.json or login_setting.json, with the
  // password deciphered; a missing file leaves it untouched. Throw conf_err
  // for a damaged file.
  void get_autologin_profile(user_profile* profile);
  void get_login_setting(user_profile* profile);

  // The current profile (the object published as "user_profile").
  boost::shared_ptr<user_profile> get_user_profile();
  // Fills `profile` from current_user.json (missing: untouched).
  void load_last_user(boost::shared_ptr<user_profile> profile);

  // Paths of configuration files, normalised ('/' only, as every path
  // shown or stored). Each first creates the folder that is to hold the
  // file; folder errors throw boost::filesystem::filesystem_error.
  //   rootconfs_path:  data home + "/conf/" + name
  //   mainconfs_path:  data home + "/conf/" + user id + "/" + name
  //   cubeconfs_path:  the user's conf folder + first + "/" + second; throws
  //                    brenmar_err when either name holds "..", "/" or "\"
  std::wstring cubeconfs_path(const wchar_t* first, const wchar_t* second);
  std::wstring mainconfs_path(const wchar_t* name);
  std::wstring rootconfs_path(const wchar_t* name);
  // A write stream on the user's conf file `name`, saved whole when the
  // last pointer goes (0600 for a file that holds a password, under the
  // cross-process lock for my_cubes.json and current_user.json).
  boost::shared_ptr<std::ostream> mainconfs_wstream(const wchar_t* name);
  // data home/data/<user id>/notice_msg.db, normalised; creates the folder.
  std::wstring get_notice_db_path();
  // The logs folder of the settings (data home/logs/).
  std::wstring get_log_path();
  // The version of the running program ("0" when its file is gone).
  std::wstring get_main_version();

  // The records lock: held, a login cannot rewrite the records behind the
  // pointers of the getters and the process context. Re-entrant; hold it
  // only for reading, and call no operation of the environment that loads
  // or saves a file while holding it.
  std::unique_lock<std::recursive_mutex> lock_records();
  // Whole copies of the records, taken under the records lock.
  brenmar_conf brenmar_conf_copy();
  cube_list_conf my_cubes_copy();
  run_status run_status_copy();
  user_profile user_profile_copy();

 private:
  std::unique_ptr<conf_admin_impl> impl_;
};

}  // namespace orvia
