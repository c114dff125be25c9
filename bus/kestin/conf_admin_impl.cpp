// The start sequence of the assistant environment, its files, the published
// archives and the HTTP cache.
#include "bus/kestin/conf_admin_impl.h"

#include <filesystem>

#include "bus/kestin/notice_store_svc.h"
#include "cloud/cache_sgt_admin.h"
#include "cloud/service_provider.h"
#include "common/build_tree.h"
#include "common/conf_archive.h"
#include "common/conf_file.h"
#include "common/conf_loader.h"
#include "common/file_utls.h"
#include "common/install_folders.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "platform/context/context.h"
#include "platform/context/ipc_context.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// Both names stand for the same type; they only show which lock a scope holds, records_lock_ or
// conf_lock_.
typedef std::lock_guard<std::mutex> records_guard;
typedef std::lock_guard<std::mutex> files_guard;

const wchar_t kMainConf[] = L"main.json";
const wchar_t kCurrentUser[] = L"current_user.json";

// A wstring must not be built from a null pointer, so a null name becomes empty text and the path
// functions then yield the folder itself.
std::wstring text_of(const wchar_t* name) { return name ? std::wstring(name) : std::wstring(); }

}  // namespace

conf_admin_impl::conf_admin_impl() : profile_(new user_profile), settings_(new kestin_conf) {
  // A runtime folder that is not the user's own refuses the store; the
  // publication at the end of the start makes it again and reports that.
  try {
    ipc::context::create();
  } catch (const std::exception&) {
  }
}

conf_admin_impl::~conf_admin_impl() = default;

// The steps depend on each other: the homes come first, the user's id is needed for the path of
// main.json, the settings give the folder of env.dat, and the release status read there decides
// about the reply cache. An exception from a step leaves the earlier ones done.
void conf_admin_impl::start_init(const std::wstring& world_name, xlogger_holder* log) {
  {
    records_guard hold(records_lock_);
    world_name_ = world_name;
  }
  log_ = log;
  set_exe_run_env();
  init_appdata_home();
  get_kestin_home();
  init_user_profile();
  init_kestin_conf();
  set_brenmar_env();
  XLOG_DBG(log_) << L"当前环境:" << get_cur_env();
  {
    // The copy must exist before init_notice_store, because notice_db_path takes the data folder
    // from it and not from settings_.
    records_guard hold(records_lock_);
    settings_copy_ = *settings_;
  }
  nimbra::cache_sgt_admin::init(settings_->cache_path());
  XLOG_DBG(log_) << L"init logs over";
  init_skin_theme();
  // The context gets the address of a member, which stays valid only as long as this object lives.
  context::set(L"run_status", &run_status_);
  init_notice_store();
  bool dev = false;
  {
    // The status is copied out under the lock so that disable_cache below runs without it;
    // records_lock_ is meant for short copies only.
    records_guard hold(records_lock_);
    run_status_.on_line = true;
    dev = run_status_.release_status == 0;
  }
  if (dev) nimbra::cache_sgt_admin::ins()->disable_cache();
  publish_archives();
}

void conf_admin_impl::set_exe_run_env() {
  // Both conditions are needed: a build tree root is known and the running program lies in it. The
  // result decides where init_appdata_home and get_kestin_home look.
  build_tree_ = !build_tree_root().empty() && in_build_tree(platform::utf8_to_wide(platform::own_program_path()));
  XLOG_DBG(log_) << L"当前是否是编译环境:" << (build_tree_ ? 1 : 0);
}

void conf_admin_impl::init_appdata_home() {
  const std::wstring home = build_tree_ ? build_tree_home(L"brenmar_appdata") : installed_data_home();
  XLOG_DBG(log_) << home;
  // Thrown before the member is set, so on a first start appdata_home_ stays empty and
  // root_conf_folder goes on refusing to build paths.
  if (home.empty()) throw brenmar_err(L"没有找到数据目录，请重新安装");
  appdata_home_ = home;
}

void conf_admin_impl::get_kestin_home() {
  if (build_tree_) {
    kestin_home_ = build_tree_home(L"kestin");
    return;
  }
  kestin_home_ = normalize_path(platform::utf8_to_wide(platform::folder_of(platform::own_program_path())));
  XLOG_DBG(log_) << kestin_home_;
}

void conf_admin_impl::init_user_profile() {
  user_profile loaded;
  // Set before the load, so that a load that leaves the id untouched yields the anonymous user.
  loaded.id = anonymous_user_id;
  {
    files_guard files(conf_lock_);
    load_conf_file(rootconfs_path(kCurrentUser), loaded, read_user_profile);
  }
  // A stored id of 0 or -5 becomes the anonymous id; username, email and create are emptied so
  // that they are not saved under it.
  if (loaded.id <= 0) {
    loaded.id = anonymous_user_id;
    loaded.username.clear();
    loaded.email.clear();
    loaded.create.clear();
  }
  *profile_ = loaded;
  {
    files_guard files(conf_lock_);
    // Writes the corrected record back. The result is not checked, so a failed write does not stop
    // the start.
    save_conf(rootconfs_path(kCurrentUser), kCurrentUser, loaded.to_string());
  }
  context::set(L"user_profile", profile_.get());
}

// Must follow init_user_profile, since mainconfs_path puts the current user's id into the path.
void conf_admin_impl::init_kestin_conf() {
  kestin_conf loaded;
  {
    files_guard files(conf_lock_);
    load_conf_file(mainconfs_path(kMainConf), loaded, read_kestin_conf);
  }
  // The homes found by this start replace whatever main.json held, before the settings are
  // published and saved, so a moved installation does not keep its old paths.
  loaded.appdata_home = appdata_home_;
  loaded.kestin_home = kestin_home_;
  *settings_ = loaded;
  context::set(L"main_conf", settings_.get());
  {
    files_guard files(conf_lock_);
    save_conf(mainconfs_path(kMainConf), kMainConf, loaded.to_string());
  }
  loaded.make_dirs();
}

void conf_admin_impl::set_brenmar_env() {
  const std::wstring path = normalize_path(settings_->resources_path() + L"\\env.dat");
  XLOG_DBG(log_) << L"环境文件：" << path;
  const std::wstring word = read_env_word(path);
  const int status = release_status_of(word);
  {
    records_guard hold(records_lock_);
    env_word_ = word;
    run_status_.release_status = status;
  }
  // Called with the local status after the lock is released, so the records lock is not held
  // during a call into another component.
  nimbra::service_provider::ins()->using_svc(status);
  XLOG_DBG(log_) << L"当前环境(dev/alpha/release)：" << word;
}

void conf_admin_impl::init_skin_theme() {
  // The member owns the theme; the context receives only the raw address and frees nothing.
  skin_theme_.reset(new cube_ui::skin_theme);
  skin_theme_->theme_name = cube_ui::skin_theme::assistant_theme;
  skin_theme_->theme_folder = settings_->themes_path();
  context::set(L"skin_theme", skin_theme_.get());
}

void conf_admin_impl::init_notice_store() {
  const std::wstring path = notice_db_path();
  notice_store_.reset(new notice_store_svc(platform::wide_to_utf8(path), log_));
  // basic_notice_queue::push looks its store up under this name; a notice pushed before this point
  // is queued but not stored.
  context::set(L"notice_store_svc", notice_store_.get());
  notice_store_->clean_expire_data(14);
  XLOG_DBG(log_) << L"初始化数据库完成 : path=" << path;
}

// Only the two homes are copied into a fresh kestin_conf, so other settings reach the browsers as
// defaults. Errors are not caught here: a store the constructor could not make is reported by this
// step.
void conf_admin_impl::publish_archives() {
  kestin_conf settings;
  settings.appdata_home = settings_->appdata_home;
  settings.kestin_home = settings_->kestin_home;
  user_profile profile = *profile_;
  // The browsers read only the id; the password stays out of the map.
  profile.password.clear();
  ipc::context& map = ipc::context::ins();
  map.set_impl(L"kestin_conf", to_archive_text(settings));
  map.set_impl(L"user_profile", to_archive_text(profile));
}

// The lock is released before the log line and before the call to the reply cache. That cache is
// set up in start_init, which must have run.
void conf_admin_impl::net_offline() {
  {
    records_guard hold(records_lock_);
    run_status_.on_line = false;
  }
  XLOG_ERR(log_) << L"云端服务不可使用！";
  {
    records_guard hold(records_lock_);
    online_ = false;
  }
  nimbra::cache_sgt_admin::ins()->sys_off_line();
}

std::wstring conf_admin_impl::kestin_cache_folder(const wchar_t* name) {
  // The home comes from the settings copy, so it follows set_kestin_conf: home /d/orvia and name
  // cookies give /d/orvia/cache/kestin/cookies.
  return normalize_path(locked_copy(settings_copy_).appdata_home + L"\\cache\\kestin\\" + name);
}

bool conf_admin_impl::delete_kestin_cache_folder(const std::wstring& folder) {
  std::error_code error;
  // symlink_status looks at the link itself, not its target, so a dangling link counts as present
  // and goes on to the check below.
  if (!std::filesystem::exists(std::filesystem::symlink_status(platform::native_path(folder), error))) return true;
  // The settings copy may have been given any home: only a folder inside the
  // environment's own data home goes, and never through a link.
  return delete_folder_below(appdata_home_, folder);
}

// A folder that was never there counts as cleared, so a second call in a row also succeeds.
bool conf_admin_impl::clear_cache() {
  const std::wstring path = kestin_cache_folder(L"http_cache");
  if (delete_kestin_cache_folder(path)) return true;
  XLOG_ERR(log_) << L"http cache not deleted (outside the data home, behind a link, or not removable): " << path;
  return false;
}

bool conf_admin_impl::clear_cookie() {
  // The browsers' per-account cookie jars, every game and account below it
  // (tarvin_env::cookies_folder).
  const std::wstring path = kestin_cache_folder(L"cookies");
  if (delete_kestin_cache_folder(path)) return true;
  XLOG_ERR(log_) << L"cookies not deleted (outside the data home, behind a link, or not removable): " << path;
  return false;
}

std::wstring conf_admin_impl::world_name() { return locked_copy(world_name_); }

// Moves the cache folders and notice_db_path to the new homes, while get_log_path and the conf
// paths keep those of the start, because they read settings_ and appdata_home_.
void conf_admin_impl::set_kestin_conf(const kestin_conf& conf) {
  records_guard hold(records_lock_);
  settings_copy_.appdata_home = conf.appdata_home;
  settings_copy_.kestin_home = conf.kestin_home;
}

std::wstring conf_admin_impl::get_cur_env() { return locked_copy(env_word_); }

// Needs no lock: settings_ is filled in init_kestin_conf and not written after the start.
std::wstring conf_admin_impl::get_log_path() { return settings_->logs_path(); }

std::wstring conf_admin_impl::root_conf_folder() {
  // Without a data home the path would land in the root of the disk.
  if (appdata_home_.empty()) throw logic_err(L"the environment is not started: no data home");
  return appdata_home_ + sub_path::conf;
}

std::wstring conf_admin_impl::rootconfs_path(const wchar_t* name) {
  const std::wstring path = normalize_path(root_conf_folder() + text_of(name));
  make_folder_for(path);
  return path;
}

std::wstring conf_admin_impl::mainconfs_path(const wchar_t* name) {
  // User 1000 and main.json give conf/1000/kestin/main.json below the data home.
  const std::wstring path =
      normalize_path(root_conf_folder() + std::to_wstring(profile_->id) + L"\\kestin\\" + text_of(name));
  make_folder_for(path);
  return path;
}

// The file is saved only when the last pointer goes, when no return value can report a failure;
// the stream is therefore given the failure log.
boost::shared_ptr<std::ostream> conf_admin_impl::mainconfs_wstream(const wchar_t* name) {
  return open_conf_ostream(mainconfs_path(name), conf_write_mode_for(text_of(name)), failure_log());
}

std::wstring conf_admin_impl::notice_db_path() {
  const std::wstring folder =
      normalize_path(locked_copy(settings_copy_).data_path() + L"\\" + std::to_wstring(profile_->id) + L"\\kestin");
  // SQLite creates a missing database file but not its folder, so the folder has to exist before
  // the store opens the path.
  if (!std::filesystem::exists(platform::native_path(folder))) make_folder(folder);
  return normalize_path(folder + L"\\notice_msg.db");
}

bool conf_admin_impl::save_conf(const std::wstring& path, const wchar_t* name, const std::string& text) {
  return save_conf_text(path, text, conf_write_mode_for(name), failure_log());
}

// Chosen at each call, so a failure met before start_init has set log_ goes to the main log.
xlogger_holder* conf_admin_impl::failure_log() const { return log_ ? log_ : log_ins(log_def::main_log); }

}  // namespace orvia
