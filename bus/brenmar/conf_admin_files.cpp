// The configuration files of the platform environment: where they lie, how
// they are loaded and saved, env.dat and the saved logins. Formats in
// doc/conf_records.md.
#include <boost/filesystem.hpp>

#include "bus/brenmar/conf_admin_impl.h"
#include "bus/encypt_utls.h"
#include "common/conf_loader.h"
#include "common/install_folders.h"
#include "common/orvia_err.h"
#include "common/run_status.h"
#include "common/str_utls.h"
#include "common/system_conf.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// Lock order in this code: conf_lock_ first, then records_lock_ for short stretches inside it.
// Taking conf_lock_ while holding records_lock_ could deadlock against a save on another thread.
// The records lock is recursive, so helpers may take it again; conf_lock_ is a plain mutex, so a
// function holding it must not call another that takes it.
typedef std::lock_guard<std::recursive_mutex> records_guard;
typedef std::lock_guard<std::mutex> files_guard;

const wchar_t kMainConf[] = L"main.json";
const wchar_t kMyCubes[] = L"my_cubes.json";
const wchar_t kCurrentUser[] = L"current_user.json";
const wchar_t kUserProfile[] = L"user_profile.json";
const wchar_t kAutoLogin[] = L"auto_login.json";
const wchar_t kLoginSetting[] = L"login_setting.json";
const wchar_t kSystemConf[] = L"system_conf.json";

// Building a std::wstring from a null pointer is undefined behaviour, so null becomes the empty
// name.
std::wstring text_of(const wchar_t* name) { return name ? std::wstring(name) : std::wstring(); }

// A name of a cube's configuration comes from the cloud: it must stay a
// name inside the user's folder.
void check_conf_name(const std::wstring& name) {
  // Any ".." is refused, even inside a longer name such as "a..b"; an empty name passes.
  if (name.find(L"..") != std::wstring::npos || name.find(L'/') != std::wstring::npos ||
      name.find(L'\\') != std::wstring::npos)
    throw brenmar_err((L"bad configuration name: " + name).c_str());
}

}  // namespace

int conf_admin_impl::current_user_id() {
  records_guard hold(records_lock_);
  return profile_->id;
}

std::wstring conf_admin_impl::root_conf_folder() {
  const std::wstring home = appdata_home();
  // Without a data home the path would land in the root of the disk.
  if (home.empty()) throw logic_err(L"the environment is not started: no data home");
  // Callers append a file name or user id directly, so sub_path::conf has to end in a separator.
  return home + sub_path::conf;
}

std::wstring conf_admin_impl::rootconfs_path(const wchar_t* name) {
  const std::wstring path = normalize_path(root_conf_folder() + text_of(name));
  // The folder is created even when the caller only wants to read the file.
  make_folder_for(path);
  return path;
}

std::wstring conf_admin_impl::mainconfs_path(const wchar_t* name) {
  // The user id is fetched on each call, so after a login the same name leads to the new user's
  // folder. A path obtained earlier still points to the previous user's.
  const std::wstring path =
      normalize_path(root_conf_folder() + std::to_wstring(current_user_id()) + L"\\" + text_of(name));
  make_folder_for(path);
  return path;
}

std::wstring conf_admin_impl::cubeconfs_path(const wchar_t* first, const wchar_t* second) {
  const std::wstring first_name = text_of(first);
  const std::wstring second_name = text_of(second);
  // Both names are checked before the path is built, so a refused name leaves no folder behind.
  check_conf_name(first_name);
  check_conf_name(second_name);
  const std::wstring path = normalize_path(root_conf_folder() + std::to_wstring(current_user_id()) + L"\\" +
                                            first_name + L"\\" + second_name);
  make_folder_for(path);
  return path;
}

std::wstring conf_admin_impl::get_notice_db_path() {
  const std::wstring home = appdata_home();
  if (home.empty()) throw logic_err(L"the environment is not started: no data home");
  const std::wstring folder =
      normalize_path(folder_under(home, sub_path::data) + L"\\" + std::to_wstring(current_user_id()));
  // Only the folder is made here; the database file is left to whoever opens the store.
  if (!boost::filesystem::exists(platform::native_path(folder))) make_folder(folder);
  return normalize_path(folder + L"\\notice_msg.db");
}

// Takes no lock itself: the callers below already hold conf_lock_. The file's name, not its path,
// selects the write mode, and a failed write comes back as false.
bool conf_admin_impl::save_conf(const std::wstring& path, const wchar_t* name, const std::string& text) {
  return save_conf_text(path, text, conf_write_mode_for(name), log_.load());
}

boost::shared_ptr<std::ostream> conf_admin_impl::mainconfs_wstream(const wchar_t* name) {
  return open_conf_ostream(mainconfs_path(name), conf_write_mode_for(text_of(name)), log_.load());
}

void conf_admin_impl::load_main_conf(brenmar_conf& record) {
  files_guard files(conf_lock_);
  load_conf_file(mainconfs_path(kMainConf), record, read_brenmar_conf);
}

void conf_admin_impl::save_main_conf(brenmar_conf* conf) {
  if (conf == nullptr) return;
  files_guard files(conf_lock_);
  std::string text;
  {
    // The record may be the settings copy, which a login rewrites.
    records_guard hold(records_lock_);
    text = conf->to_string();
  }
  // The text was fixed under the records lock, which is released by now, so readers of the records
  // do not wait for the disk.
  save_conf(mainconfs_path(kMainConf), kMainConf, text);
}

void conf_admin_impl::load_my_cubes() {
  files_guard files(conf_lock_);
  const std::wstring path = mainconfs_path(kMyCubes);
  // Parsed into a local, so other threads never see a half-loaded list. When the file is missing
  // it stays empty, and the swap below empties my cubes.
  cube_list_conf loaded;
  std::string text;
  try {
    if (read_conf_text(path, text)) load_conf(text, path, loaded, read_cube_list_conf);
  } catch (...) {
    // Like a missing file, a damaged one leaves the list empty; the file
    // itself stays as it is (the list is not "changed" for the exit save).
    records_guard hold(records_lock_);
    my_cubes_.cubes.clear();
    my_cubes_saved_text_ = my_cubes_.to_string();
    throw;
  }
  {
    records_guard hold(records_lock_);
    my_cubes_.cubes.swap(loaded.cubes);
    // Taken from the list in memory rather than from the file's text, so a file that merely has
    // different spacing does not count as a changed list.
    my_cubes_saved_text_ = my_cubes_.to_string();
  }
  XLOG_DBG(log_.load()) << L" 读取组件配置完成 ";
}

void conf_admin_impl::save_my_cubes() {
  files_guard files(conf_lock_);
  save_my_cubes_locked();
}

bool conf_admin_impl::keep_cube_version(const std::wstring& key, const std::wstring& version) {
  files_guard files(conf_lock_);
  {
    records_guard hold(records_lock_);
    const auto found = my_cubes_.cubes.find(key);
    // An entry that exists but holds a null pointer counts as absent, too.
    if (found == my_cubes_.cubes.end() || !found->second) return false;
    found->second->version = version;
  }
  // conf_lock_ is still held from the top, so calling save_my_cubes here would lock the same mutex
  // twice and hang.
  save_my_cubes_locked();
  return true;
}

// The caller must hold conf_lock_. That keeps the snapshot of the list and the write of the file
// together, so two saves cannot finish in the wrong order.
void conf_admin_impl::save_my_cubes_locked() {
  std::string text;
  {
    records_guard hold(records_lock_);
    text = my_cubes_.to_string();
  }
  // After a failed write the saved text stays old, so the list still counts as changed and the
  // save at exit can try again.
  if (!save_conf(mainconfs_path(kMyCubes), kMyCubes, text)) return;
  records_guard hold(records_lock_);
  // Stores the text that was written, not a new rendering: a change another thread made during the
  // write still counts as unsaved.
  my_cubes_saved_text_ = text;
}

void conf_admin_impl::load_current_user(user_profile& profile) {
  files_guard files(conf_lock_);
  // Loaded into a copy, so a damaged file that throws midway leaves the caller's profile as it
  // was.
  user_profile loaded = profile;
  if (load_conf_file(rootconfs_path(kCurrentUser), loaded, read_user_profile)) profile = loaded;
}

void conf_admin_impl::load_last_user(user_profile* profile) {
  if (profile == nullptr) return;
  load_current_user(*profile);
}

void conf_admin_impl::save_current_user(user_profile* profile) {
  if (profile == nullptr) return;
  files_guard files(conf_lock_);
  std::string text;
  {
    records_guard hold(records_lock_);
    text = profile->to_string();
  }
  save_conf(rootconfs_path(kCurrentUser), kCurrentUser, text);
}

void conf_admin_impl::save_user_profile(const user_profile& profile) {
  files_guard files(conf_lock_);
  save_conf(mainconfs_path(kUserProfile), kUserProfile, profile.to_string());
}

void conf_admin_impl::init_sys_type() {
  // The fallback for a missing file and for any word other than exactly "drassel"; case counts.
  std::wstring type = L"velmora";
  {
    files_guard files(conf_lock_);
    system_conf loaded;
    if (load_conf_file(rootconfs_path(kSystemConf), loaded, read_system_conf) && loaded.sys_type == L"drassel")
      type = L"drassel";
  }
  records_guard hold(records_lock_);
  sys_type_ = type;
}

bool conf_admin_impl::need_login() {
  system_conf loaded;  // need_login true unless the file says otherwise
  load_conf_file(rootconfs_path(kSystemConf), loaded, read_system_conf);
  return loaded.need_login;
}

// Works on a copy and assigns it last, so the caller's profile never holds a partly read record or
// a still enciphered password.
void conf_admin_impl::read_login_file(const wchar_t* name, user_profile* profile) {
  if (profile == nullptr) return;
  user_profile loaded = *profile;
  if (!load_conf_file(rootconfs_path(name), loaded, read_user_profile)) return;
  loaded.password = encypt_utls().decode(loaded.password);
  *profile = loaded;
}

void conf_admin_impl::get_autologin_profile(user_profile* profile) { read_login_file(kAutoLogin, profile); }

void conf_admin_impl::get_login_setting(user_profile* profile) { read_login_file(kLoginSetting, profile); }

// The text is read but not parsed, so a damaged file still counts as automatic login being on; the
// error shows only when the profile is loaded.
bool conf_admin_impl::is_auto_login() {
  std::string text;
  return read_conf_text(rootconfs_path(kAutoLogin), text);
}

void conf_admin_impl::save_login_file(const wchar_t* name, bool on) {
  files_guard files(conf_lock_);
  const std::wstring path = rootconfs_path(name);
  if (on) {
    // The password goes out as the record holds it, enciphered, which is why read_login_file
    // decodes it after loading.
    save_conf(path, name, user_profile_copy().to_string());
    return;
  }
  // With an error_code, exists and remove report failure instead of throwing. A file already gone
  // needs no work, and one that cannot be deleted is only logged, so the caller is not told.
  boost::system::error_code error;
  if (boost::filesystem::exists(platform::native_path(path), error) &&
      !boost::filesystem::remove(platform::native_path(path), error)) {
    XLOG_ERR(log_.load()) << L"cannot delete " << path << L": " << error.message();
  }
}

void conf_admin_impl::set_auto_login(bool on) { save_login_file(kAutoLogin, on); }

void conf_admin_impl::set_save_password(bool on) { save_login_file(kLoginSetting, on); }

void conf_admin_impl::set_brenmar_env() {
  const std::wstring path = normalize_path(folder_under(brenmar_home(), sub_path::resources) + L"\\env.dat");
  XLOG_DBG(log_.load()) << L"环境文件：" << path;
  // A missing file or one without a word keeps the word as it was.
  std::wstring env = read_env_word(path);
  // The kept word still goes through select_environment, so the selection is applied even without
  // env.dat.
  if (env.empty()) env = get_cur_env();
  select_environment(env);
  XLOG_DBG(log_.load()) << L"当前环境(dev/alpha/release)：" << env;
}

std::wstring conf_admin_impl::brenmar_home() { return locked_copy(brenmar_home_); }

}  // namespace orvia
