// The environment of one farm-game browser process: the assistant's settings
// and user that the launcher published in the inter-process map, the game
// account of this window, and every folder and file path of the browser.
// Nothing else in the browser builds a path of its own.
//
// Paths: {appdata} is the settings' appdata_home, {install} its kestin_home,
// {uid} the user id in decimal, {account} is {isp}_{username}_{service}.
//   views_folder         {install}/resources/views/{game}/                 not made
//   data_folder          {appdata}/data/{uid}/kestin/{game}/               made
//   account_folder       data_folder + {account}/                          made
//   http_cache_folder    {appdata}/cache/kestin/http_cache/{game}/         made
//   conf_folder          {appdata}/conf/{uid}/kestin/                      made
//   cookies_folder       {appdata}\cache\kestin\cookies\{game}\{account}\  made
//   ie_cache_folder      {appdata}\cache\kestin\ie_cache\{game}\           made
//   flash_cookie_folder  {appdata}\cache\kestin\flash_cookie\{game}\{account}\  made
// The first five come back with '/' separators, case kept; the three web
// folders (the answers of the browser's shell folders) keep the designed '\'
// separators and case: put them through platform::native_path before handing
// them to the file system. Folders are made with their parents (mode 0700);
// a folder that cannot be made throws boost::filesystem::filesystem_error.
//
// Thread-safety: ins() and init_start run on the GUI thread before any other
// thread; afterwards the members no longer change and every getter may run
// on any thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <string>

#include "common/game_account.h"
#include "common/kestin_conf.h"
#include "common/user_profile.h"
#include "platform/context/xlogger.h"

namespace orvia {

class tarvin_env {
 public:
  // The longest account field (isp, game, service, username) that may name
  // a folder, in characters.
  static constexpr std::size_t max_account_field = 64;

  // The process's environment, made on the first call, gone at exit.
  static tarvin_env* ins();

  tarvin_env();
  tarvin_env(const tarvin_env&) = delete;
  tarvin_env& operator=(const tarvin_env&) = delete;

  // Starts the environment: keeps `log` (borrowed for the process's life,
  // may be null), writes "init logs over" on it at debug level, loads the
  // settings and the user from the inter-process map and binds a copy of
  // `account`. Refuses, with an error line on `log` (or the main log) and
  // nothing bound or made:
  //   - brenmar_err "没有找到数据目录，请重新安装" when the map holds no
  //     "kestin_conf" archive or its data home is empty (the folders would
  //     otherwise land below the file-system root);
  //   - conf_err "解析json内容失败! ..." when isp, game, service or username
  //     holds '/', '\', "..", a control character or is longer than
  //     max_account_field (see account_field_refusal);
  //   - conf_err "bad archive: ..." for an archive that cannot be read.
  // Without a "user_profile" archive the user is the anonymous 1000.
  void init_start(const game_account& account, xlogger_holder* log);
  // True once init_start has bound an account.
  bool started() const { return started_; }

  // The settings and the user, freshly read from the inter-process map into
  // the environment's records (absent keys leave fresh defaults; the user
  // id then is 1000). The pointers stay the same for the process's life.
  // Throw conf_err for a damaged archive; the record is then unchanged.
  boost::shared_ptr<kestin_conf> load_kestin_conf();
  boost::shared_ptr<user_profile> load_user_profile();

  // The records; the account is empty until init_start.
  boost::shared_ptr<kestin_conf> kestin_conf_ptr() const { return conf_; }
  boost::shared_ptr<user_profile> user_profile_ptr() const { return profile_; }
  boost::shared_ptr<game_account> account() const { return account_; }
  xlogger_holder* log() const { return log_; }

  // The folders of the table above. Before a successful init_start each
  // throws logic_err and makes nothing.
  std::wstring views_folder() const;
  std::wstring data_folder() const;
  std::wstring account_folder() const;
  std::wstring http_cache_folder() const;
  std::wstring cookies_folder() const;
  std::wstring ie_cache_folder() const;
  std::wstring flash_cookie_folder() const;
  std::wstring conf_folder() const;
  // conf_folder or account_folder + `name` (made folder, no file made).
  std::wstring conf_file(const std::wstring& name) const;
  std::wstring account_file(const std::wstring& name) const;

  // Makes the folder that holds `path` (or `path` itself when it is an
  // existing folder) and returns `path` unchanged.
  static std::wstring ensure_parent_folder(const std::wstring& path);

  // Why the account field `value` named `field` cannot name a folder, or ""
  // when it can: '/', '\', "..", NUL or another control character, or more
  // than max_account_field characters. An empty field is allowed (the
  // account manager's window has no account).
  static std::wstring account_field_refusal(const std::wstring& field, const std::wstring& value);

 private:
  void check_started() const;
  std::wstring account_name() const;
  std::wstring uid_text() const;

  boost::shared_ptr<kestin_conf> conf_;
  boost::shared_ptr<user_profile> profile_;
  boost::shared_ptr<game_account> account_;
  xlogger_holder* log_ = nullptr;
  bool started_ = false;
};

}  // namespace orvia
