/*
 * Turns the records published in the inter-process map, plus the caller's game account, into the
 * browser's folder and file paths. One process-wide object holds three shared records: init_start
 * checks the account, loads settings and user, then binds a copy of the account and sets started_
 * last. The folder getters pass through check_started, join record fields, settle the separators
 * and, except for the views folder, create the folder before returning it. conf_file and
 * account_file build on those getters, so they too need a successful init_start first.
 */
#include "browser/tarvin_env.h"

#include "common/conf_archive.h"
#include "common/install_folders.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "platform/context/ipc_context.h"
#include "platform/paths.h"

namespace orvia {
namespace {

const wchar_t kNoDataHome[] = L"没有找到数据目录，请重新安装";

// Reads the archive under `key` into a fresh record; an absent key leaves
// the fresh record as it is. Returns whether the key was there.
template <class Record>
bool load_ipc_archive(const wchar_t* key, Record& fresh) {
  std::wstring text;
  if (!ipc::context::ins().get_impl(key, text)) return false;
  read_archive_text(text, fresh);
  return true;
}

// Creates the folder and hands the same path back, so a getter can do both in one expression; when
// make_folder throws, no path gets out.
std::wstring made(const std::wstring& folder) {
  make_folder(folder);
  return folder;
}

}  // namespace

tarvin_env* tarvin_env::ins() {
  static tarvin_env env;
  return &env;
}

tarvin_env::tarvin_env() : conf_(new kestin_conf), profile_(new user_profile), account_(new game_account) {
  profile_->id = anonymous_user_id;
}

boost::shared_ptr<kestin_conf> tarvin_env::load_kestin_conf() {
  // Parsed into a local first, so an archive that throws halfway leaves conf_ with its old values.
  // The fields are then assigned into the existing object, so holders of the shared pointer see
  // the new settings.
  kestin_conf fresh;
  load_ipc_archive(L"kestin_conf", fresh);
  conf_->appdata_home = fresh.appdata_home;
  conf_->kestin_home = fresh.kestin_home;
  return conf_;
}

boost::shared_ptr<user_profile> tarvin_env::load_user_profile() {
  user_profile fresh;
  // Set before the read, so that an absent key resets the user to anonymous instead of keeping the
  // id of an earlier load.
  fresh.id = anonymous_user_id;
  load_ipc_archive(L"user_profile", fresh);
  profile_->spare_flag = fresh.spare_flag;
  profile_->id = fresh.id;
  profile_->username = fresh.username;
  profile_->password = fresh.password;
  profile_->email = fresh.email;
  profile_->create = fresh.create;
  profile_->spare_value = fresh.spare_value;
  return profile_;
}

std::wstring tarvin_env::account_field_refusal(const std::wstring& field, const std::wstring& value) {
  // A field of exactly 64 characters passes and one of 65 is refused. An empty field falls through
  // every test and is accepted.
  if (value.size() > max_account_field) return L"account " + field + L" is too long";
  // Matches anywhere in the value, so "a..b" is refused as well as "..", while single dots pass.
  if (value.find(L"..") != std::wstring::npos) return L"account " + field + L" holds \"..\"";
  for (const wchar_t c : value) {
    if (c == L'/' || c == L'\\') return L"account " + field + L" holds a path separator";
    // Covers 0x00 to 0x1f, 0x7f, and 0x80 to 0x9f; 0xa0 and above pass, so names in other scripts
    // are accepted.
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return L"account " + field + L" holds a control character";
  }
  return std::wstring();
}

void tarvin_env::init_start(const game_account& account, xlogger_holder* log) {
  log_ = log;
  XLOG_DBG(log_) << L"init logs over";
  xlogger_holder* err_log = log_ ? log_ : log_ins(log_def::main_log);
  // The account's fields name folders: they are checked before anything is
  // read or made.
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {{L"isp", &account.isp},
                                                                   {L"game", &account.game},
                                                                   {L"service", &account.service},
                                                                   {L"username", &account.username}};
  for (const auto& field : fields) {
    const std::wstring refusal = account_field_refusal(field.first, *field.second);
    if (!refusal.empty()) {
      XLOG_ERR(err_log) << L"start refused: " << refusal;
      throw conf_err((L"解析json内容失败! " + refusal).c_str());
    }
  }
  try {
    load_kestin_conf();
    load_user_profile();
  } catch (const conf_err& e) {
    // When the user archive is the damaged one, conf_ already holds the new settings, but account_
    // and started_ are untouched.
    XLOG_ERR(err_log) << L"start refused: " << e.msg();
    throw;
  }
  std::wstring probe;
  // load_kestin_conf drops the result of its lookup, so the key's presence is asked for again
  // here. With an empty home, data_folder would yield a path starting at "\data\".
  if (!ipc::context::ins().get_impl(L"kestin_conf", probe) || conf_->appdata_home.empty()) {
    XLOG_ERR(err_log) << L"start refused: no data home published (\"kestin_conf\" missing or empty): " << kNoDataHome;
    throw brenmar_err(kNoDataHome);
  }
  // Filled completely before the pointer is switched: a caller still holding the earlier account
  // keeps an unchanged record, unlike the settings and the user, which are updated in place.
  boost::shared_ptr<game_account> bound(new game_account);
  bound->isp = account.isp;
  bound->game = account.game;
  bound->service = account.service;
  bound->username = account.username;
  bound->nickname = account.nickname;
  bound->password = account.password;
  account_ = bound;
  started_ = true;
}

void tarvin_env::check_started() const {
  if (!started_) throw logic_err(L"tarvin_env: not started");
}

std::wstring tarvin_env::account_name() const {
  // With isp "a", username "b" and service "c" this is "a_b_c"; empty fields keep their
  // underscores, giving "__".
  return account_->isp + L"_" + account_->username + L"_" + account_->service;
}

std::wstring tarvin_env::uid_text() const { return std::to_wstring(profile_->id); }

std::wstring tarvin_env::views_folder() const {
  check_started();
  return normalize_path(conf_->kestin_home + L"\\resources\\views\\" + account_->game + L"\\");
}

std::wstring tarvin_env::data_folder() const {
  check_started();
  return made(normalize_path(conf_->appdata_home + L"\\data\\" + uid_text() + L"\\kestin\\" + account_->game + L"\\"));
}

// Needs no check_started of its own, because data_folder throws before anything is made.
std::wstring tarvin_env::account_folder() const { return made(normalize_path(data_folder() + account_name() + L"\\")); }

std::wstring tarvin_env::http_cache_folder() const {
  check_started();
  return made(normalize_path(conf_->appdata_home + L"\\cache\\kestin\\http_cache\\" + account_->game + L"\\"));
}

std::wstring tarvin_env::cookies_folder() const {
  check_started();
  // The account level keeps the cookies of two accounts of one game apart; the http and ie caches
  // are shared per game.
  return made(to_backslash_path(conf_->appdata_home + L"\\cache\\kestin\\cookies\\" + account_->game + L"\\" +
                                account_name() + L"\\"));
}

std::wstring tarvin_env::ie_cache_folder() const {
  check_started();
  return made(to_backslash_path(conf_->appdata_home + L"\\cache\\kestin\\ie_cache\\" + account_->game + L"\\"));
}

std::wstring tarvin_env::flash_cookie_folder() const {
  check_started();
  return made(to_backslash_path(conf_->appdata_home + L"\\cache\\kestin\\flash_cookie\\" + account_->game + L"\\" +
                                account_name() + L"\\"));
}

std::wstring tarvin_env::conf_folder() const {
  check_started();
  return made(normalize_path(conf_->appdata_home + L"\\conf\\" + uid_text() + L"\\kestin\\"));
}

std::wstring tarvin_env::conf_file(const std::wstring& name) const {
  // conf_folder has already made its own folder; this call matters when `name` itself contains a
  // subfolder.
  return ensure_parent_folder(conf_folder() + name);
}

std::wstring tarvin_env::account_file(const std::wstring& name) const {
  return ensure_parent_folder(account_folder() + name);
}

std::wstring tarvin_env::ensure_parent_folder(const std::wstring& path) {
  make_folder_for(path);
  return path;
}

}  // namespace orvia
