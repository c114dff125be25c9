// The environment of the assistant line: where its folders are, which cloud
// environment it talks to, who the current user is, the assistant's settings,
// the run status, the skin theme and the notice store. One per process
// (ins()); the assistant core starts it once (start_init, with a null log);
// the launcher clears the HTTP cache through it.
//
// start_init publishes in the process context (platform/context/context.h),
// each value a raw pointer in a boost::any that the environment owns and
// readers never free:
//   "user_profile"      orvia::user_profile*      the current user
//   "main_conf"         orvia::kestin_conf*       the settings as loaded (not the copy)
//   "skin_theme"        cube_ui::skin_theme*      theme "kestin"
//   "run_status"        orvia::run_status*        on-line flag and release status
//   "notice_store_svc"  orvia::notice_store_svc*  the assistant's notice store
// and, in the inter-process map (platform/context/ipc_context.h), the
// archives "kestin_conf" and "user_profile" (common/conf_archive.h) that
// every browser process reads at its start. The published user carries no
// password.
//
// Files (formats in doc/conf_records.md): conf/current_user.json (shared with
// the platform line, 0600), conf/<id>/kestin/main.json, the notice database
// data/<id>/kestin/notice_msg.db below the data home, and resources/env.dat
// of the assistant's home. Every write replaces its file whole; a write that
// fails is logged in the start log.
//
// Thread-safety: ins() must first run before other threads use the
// environment, and start_init runs once, before any other operation. After
// it, every operation may run on any thread; the records behind the pointers
// of the getters change only through set_kestin_conf (the settings copy) and
// net_offline (the on-line flag), which their callers must not run beside
// readers of the same record.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <ostream>
#include <string>

#include "common/kestin_conf.h"
#include "common/run_status.h"
#include "common/user_profile.h"
#include "platform/context/xlogger.h"

namespace orvia {

class conf_admin_impl;

class BRIVANE_API kestin_env {
 public:
  // The process-wide environment, built empty on the first call and
  // destroyed at exit. Not locked: the first call must come before other
  // threads use it.
  static kestin_env* ins();

  // An empty environment: no folders, fresh records, run status all zero,
  // on-line. Makes the inter-process map's store when it can (start_init
  // reports it when it cannot).
  kestin_env();
  ~kestin_env();
  kestin_env(const kestin_env&) = delete;
  kestin_env& operator=(const kestin_env&) = delete;

  // Starts the environment for the world `world_name`, logging debug lines
  // to `log` (borrowed for the environment's life; null: no line at all):
  // decides the build-tree mode (VELMORA_SPACE) and the homes, loads and
  // writes back the current user (current_user.json; an id of 0 or below
  // becomes the anonymous 1000) and the settings (main.json, whose homes
  // become the environment's), creates the folders, reads env.dat, sets up
  // the reply cache and the service addresses, makes the skin theme, opens
  // the notice store and drops its notices older than 14 days, publishes the
  // five keys and the two archives. Throws brenmar_err
  // "没有找到数据目录，请重新安装" without a data home, conf_err for a
  // damaged file ("load conf failed! content : <file>" or
  // "解析json内容失败! ..."), CppSQLite3Exception when the notice store cannot
  // be opened, boost::filesystem errors when a folder cannot be made,
  // std::system_error or platform::runtime_folder_error when the archives
  // cannot be stored; what ran before the failure stays done.
  void start_init(const std::wstring& world_name, xlogger_holder* log);
  // The name given to start_init.
  std::wstring world_name();

  // The settings copy taken at the start (or what set_kestin_conf last
  // gave). Valid for the environment's life.
  kestin_conf* get_kestin_conf();
  // Copies both homes of `conf` into the settings copy; nothing is saved,
  // re-registered or re-published.
  void set_kestin_conf(kestin_conf& conf);
  // The current user (the object published as "user_profile").
  boost::shared_ptr<user_profile> get_user_profile();
  run_status* get_run_status();
  // The word of env.dat as read ("" without the file).
  std::wstring get_cur_env();
  // The logs folder of the settings (data home/logs/).
  std::wstring get_log_path();
  // The version of the running program ("0" when its file is gone).
  std::wstring get_main_version();

  // Paths of configuration files, normalised ('/' only, as every path
  // shown or stored). Each first creates the folder that is to hold the
  // file; folder errors throw boost::filesystem::filesystem_error; before
  // the start they throw logic_err.
  //   mainconfs_path:  data home + "/conf/" + user id + "/kestin/" + name
  //   rootconfs_path:  data home + "/conf/" + name
  std::wstring mainconfs_path(const wchar_t* name);
  std::wstring rootconfs_path(const wchar_t* name);
  // A write stream on the assistant's conf file `name`, saved whole when the
  // last pointer goes (0600 for a file that holds a password).
  boost::shared_ptr<std::ostream> mainconfs_wstream(const wchar_t* name);

  // The cloud service is unusable: on-line flag false, an error line, and
  // the reply cache keeps its replies for good (offline rules).
  void net_offline();
  // Deletes the HTTP cache folder (settings copy's data home +
  // "\cache\kestin\http_cache") with everything in it, only when it lies
  // inside the environment's data home and no folder on the way there is a
  // link; a refusal is logged. True when the folder is gone (or was never
  // there).
  bool clear_cache();
  // Deletes the browsers' cookie folder (settings copy's data home +
  // "\cache\kestin\cookies": the cookie jar of every game account) the same
  // way. Call it only while no browser of a game account runs: a running
  // browser holds its jar open and would write it again.
  bool clear_cookie();

 private:
  std::unique_ptr<conf_admin_impl> impl_;
};

}  // namespace orvia
