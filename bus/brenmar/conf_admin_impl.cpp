// The start and login sequences of the platform environment, the hub slots
// and the in-memory records. The files themselves: conf_admin_files.cpp.
#include "bus/brenmar/conf_admin_impl.h"

#include "bus/brenmar/neo.h"
#include "bus/brenmar/notice_store_svc.h"
#include "cloud/cache_sgt_admin.h"
#include "cloud/service_provider.h"
#include "common/build_tree.h"
#include "common/cube_item.h"
#include "common/install_folders.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "common/version_utls.h"
#include "platform/context/context.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace orvia {

// The mutex is recursive because records_lock() hands it out: a caller that already holds it can
// still call readers such as run_status_copy(), which lock it again on the same thread.
typedef std::lock_guard<std::recursive_mutex> records_guard;

// The saved text starts as the text of an empty list, so an environment destroyed before anything
// was loaded compares equal and writes no file.
conf_admin_impl::conf_admin_impl()
    : profile_(new user_profile),
      my_cubes_saved_text_(cube_list_conf().to_string()),
      main_settings_(new brenmar_conf) {}

conf_admin_impl::~conf_admin_impl() {
  // No slot may run on a half-destroyed environment.
  settings_changed_slot_.disconnect();
  cube_removed_slot_.disconnect();
  cube_installed_slot_.disconnect();
  // An updater or a second host that only read the list must not write its
  // old copy over a newer list of the process that changed it.
  bool changed = false;
  {
    records_guard hold(records_lock_);
    // An empty data home means the start never found a folder to write into.
    changed = !appdata_home_.empty() && my_cubes_.to_string() != my_cubes_saved_text_;
  }
  // The records lock is released by now: saving takes the conf lock, which has to come before the
  // records lock.
  if (!changed) return;
  // An exception that left a destructor would end the process, so a failed save is only logged.
  try {
    save_my_cubes();
  } catch (const std::exception& e) {
    XLOG_ERR(log_.load()) << L"my_cubes.json not written at exit: " << e.what();
  }
}

// The order matters. The log pointer comes before the first log line, the build-tree flag before
// the two home folders that depend on it, and the folders before the profile and settings kept in
// them. An error thrown by a step leaves the later ones undone.
void conf_admin_impl::start_init(const std::wstring& world_name, xlogger_holder* log) {
  {
    records_guard hold(records_lock_);
    world_name_ = world_name;
  }
  log_ = log;
  set_exe_run_env();
  init_appdata_home();
  get_brenmar_home();
  init_user_profile();
  init_brenmar_conf();
  set_brenmar_env();
  init_sys_type();
  XLOG_DBG(log_.load()) << L"当前环境:" << get_cur_env();
  std::wstring cache_folder;
  {
    records_guard hold(records_lock_);
    // get_brenmar_conf() hands out the address of this second record, so edits made through it do
    // not reach main_settings_.
    settings_copy_ = *main_settings_;
    cache_folder = main_settings_->cache_path();
  }
  nimbra::cache_sgt_admin::init(cache_folder);
  XLOG_DBG(log_.load()) << L"init logs over";
  init_skin_theme();
  context::set(L"my_cubes_conf", &my_cubes_);
  XLOG_DBG(log_.load()) << L"加载我的组件配置";
  load_my_cubes();
  context::set(L"run_status", &run_status_);
  init_notice_store();
  bool dev = false;
  {
    records_guard hold(records_lock_);
    run_status_.on_line = true;
    dev = run_status_.release_status == 0;
  }
  if (dev) nimbra::cache_sgt_admin::ins()->disable_cache();
  // Connected last, so that no event can trigger a save before the folders and records are filled.
  connect_hub_slots();
}

void conf_admin_impl::set_exe_run_env() {
  bool in_tree = false;
  if (!build_tree_root().empty()) in_tree = in_build_tree(platform::utf8_to_wide(platform::own_program_path()));
  {
    records_guard hold(records_lock_);
    build_tree_ = in_tree;
  }
  XLOG_DBG(log_.load()) << L"当前是否是编译环境:" << (in_tree ? 1 : 0);
}

void conf_admin_impl::init_appdata_home() {
  const std::wstring root = build_tree_root();
  std::wstring home;
  // The build tree's data folder needs both a known root and a program running inside it. With a
  // root set but the program started elsewhere, the installed folder is used.
  if (root.empty() || !build_tree_) {
    home = installed_data_home();
  } else {
    XLOG_DBG(log_.load()) << root << L"brenmar_appdata";
    home = build_tree_home(L"brenmar_appdata");
  }
  XLOG_DBG(log_.load()) << home;
  // Thrown before the member is assigned: on a first start appdata_home_ stays empty, which
  // restart() and the destructor both test.
  if (home.empty()) throw brenmar_err(L"没有找到数据目录，请重新安装");
  records_guard hold(records_lock_);
  appdata_home_ = home;
}

void conf_admin_impl::get_brenmar_home() {
  std::wstring home;
  if (build_tree_root().empty() || !build_tree_) {
    home = platform::utf8_to_wide(platform::folder_of(platform::own_program_path()));
    XLOG_DBG(log_.load()) << home;
    home = normalize_path(home);
  } else {
    home = build_tree_home(L"brenmar");
  }
  records_guard hold(records_lock_);
  brenmar_home_ = home;
}

void conf_admin_impl::init_user_profile() {
  user_profile loaded;
  // Set before the load, so a load that leaves the id alone ends with the anonymous user.
  loaded.id = anonymous_user_id;
  load_current_user(loaded);
  // An id of 0 or below counts as no user. A loaded id of 0 with a username becomes the anonymous
  // id with an empty username, so the anonymous user does not carry another's name or email.
  if (loaded.id <= 0) {
    loaded.id = anonymous_user_id;
    loaded.username.clear();
    loaded.email.clear();
    loaded.create.clear();
  }
  {
    // The published object stays the same one: a second start refills it.
    records_guard hold(records_lock_);
    *profile_ = loaded;
  }
  save_current_user(profile_.get());
  context::set(L"user_profile", profile_.get());
}

void conf_admin_impl::init_brenmar_conf() {
  brenmar_conf loaded;
  load_main_conf(loaded);
  {
    records_guard hold(records_lock_);
    // Filled in after the load, so the folders found by this start win over whatever the load put
    // there.
    loaded.appdata_home = appdata_home_;
    loaded.brenmar_home = brenmar_home_;
    *main_settings_ = loaded;
  }
  context::set(L"main_conf", main_settings_.get());
  save_main_conf(main_settings_.get());
  loaded.make_dirs();
}

void conf_admin_impl::init_skin_theme() {
  boost::shared_ptr<cube_ui::skin_theme> theme(new cube_ui::skin_theme);
  theme->theme_name = L"default";
  records_guard hold(records_lock_);
  theme->theme_folder = main_settings_->themes_path();
  if (skin_theme_) replaced_themes_.push_back(skin_theme_);
  skin_theme_ = theme;
  context::set(L"skin_theme", theme.get());
}

void conf_admin_impl::init_notice_store() {
  context::set(L"my_cubes_conf", &my_cubes_);
  const std::wstring path = get_notice_db_path();
  // Opened outside the records lock because this is a file operation. If the constructor throws,
  // the previous store stays in place and published.
  boost::shared_ptr<notice_store_svc> store(new notice_store_svc(platform::wide_to_utf8(path), log_.load()));
  {
    records_guard hold(records_lock_);
    if (notice_store_) replaced_stores_.push_back(notice_store_);
    notice_store_ = store;
    context::set(L"notice_store_svc", store.get());
  }
  store->clean_expire_data(14);
  XLOG_DBG(log_.load()) << L"初始化数据库完成 : path=" << path;
}

void conf_admin_impl::connect_hub_slots() {
  // However often the environment starts, each slot is connected once: a
  // second connection would save every file twice.
  neo* hub = neo::ins();
  if (!settings_changed_slot_.connected())
    settings_changed_slot_ = hub->settings_changed.connect([this](brenmar_conf* conf) { save_main_conf(conf); });
  if (!cube_removed_slot_.connected())
    cube_removed_slot_ = hub->cube_removed.connect([this](cube_item* item) { on_cube_uninstalled(item); });
  if (!cube_installed_slot_.connected())
    cube_installed_slot_ = hub->cube_installed.connect([this](cube_item* item) { on_cube_installed(item); });
}

// Listeners hear env_restarted first and check_cubes second, both only after restart() has
// returned. If it throws, neither signal fires.
void conf_admin_impl::on_login_suc(user_profile* profile) {
  if (profile == nullptr) {
    XLOG_ERR(log_.load()) << L"no profile: the environment is not restarted";
    return;
  }
  restart(*profile);
  XLOG_DBG(log_.load()) << L"重启环境成功";
  neo::ins()->env_restarted();
  XLOG_DBG(log_.load()) << L"检查组件";
  neo::ins()->check_cubes();
  XLOG_DBG(log_.load()) << L"登录成功";
}

void conf_admin_impl::restart(const user_profile& given) {
  if (appdata_home().empty()) throw logic_err(L"the environment is restarted before it was started");
  // `given` may be the current profile itself: copy it before rewriting.
  const user_profile profile = given;
  XLOG_DBG(log_.load()) << L" set_userprofile :" << profile.username;
  {
    records_guard hold(records_lock_);
    // Rewritten field by field in the same object, so pointers from get_user_profile() and the
    // process context stay valid and see the new user.
    profile_->id = profile.id;
    profile_->username = profile.username;
    profile_->password = profile.password;  // enciphered by the login
    profile_->spare_value = profile.spare_value;
    profile_->create = profile.create;
    profile_->email = profile.email;
    profile_->spare_flag = profile.spare_flag;
  }
  save_current_user(profile_.get());
  context::set(L"user_profile", profile_.get());

  // Starts from the current settings, so a value the load does not set is kept, whereas
  // init_brenmar_conf() starts from a fresh record. The profile is replaced beforehand because
  // main.json is per user.
  brenmar_conf loaded = brenmar_conf_copy_of_main();
  load_main_conf(loaded);
  {
    records_guard hold(records_lock_);
    loaded.appdata_home = appdata_home_;
    loaded.brenmar_home = brenmar_home_;
    *main_settings_ = loaded;
  }
  XLOG_DBG(log_.load()) << L" appdata_home :" << loaded.appdata_home;
  XLOG_DBG(log_.load()) << L" brenmar_home :" << loaded.brenmar_home;
  {
    records_guard hold(records_lock_);
    // Refreshes the record behind get_brenmar_conf() in place; edits made there and never saved
    // are lost at this point.
    settings_copy_ = *main_settings_;
  }
  context::set(L"main_conf", main_settings_.get());

  set_brenmar_env();
  init_sys_type();
  XLOG_DBG(log_.load()) << L"当前环境:" << get_cur_env();
  init_skin_theme();
  context::set(L"run_status", &run_status_);
  save_user_profile(profile);
  load_my_cubes();
  init_notice_store();
}

void conf_admin_impl::net_offline() {
  XLOG_ERR(log_.load()) << L"云端服务不可使用！";
  {
    records_guard hold(records_lock_);
    run_status_.on_line = false;
    service_reachable_ = false;
  }
  nimbra::cache_sgt_admin::ins()->sys_off_line();
}

void conf_admin_impl::select_environment(const std::wstring& word) {
  const int status = release_status_of(word);
  {
    // Word and status change under one lock, so a reader holding it never sees the word of one
    // environment with the status of another. Two separate getter calls can still straddle a
    // change.
    records_guard hold(records_lock_);
    env_word_ = word;
    run_status_.release_status = status;
  }
  nimbra::service_provider::ins()->using_svc(status);
}

void conf_admin_impl::update_brenmar_env(const std::wstring& env) {
  select_environment(env);
  XLOG_DBG(log_.load()) << L"更新当前环境(dev/alpha/release)：" << env;
}

void conf_admin_impl::on_cube_uninstalled(cube_item* item) {
  if (item == nullptr) {
    XLOG_ERR(log_.load()) << L"no cube item: my cubes are unchanged";
    return;
  }
  // Held from the erase to the save, so no load can bring the removed cube back in between. The
  // mutex is not recursive, hence the _locked variant of the save below.
  std::lock_guard<std::mutex> files(conf_lock_);
  {
    records_guard hold(records_lock_);
    for (auto it = my_cubes_.cubes.begin(); it != my_cubes_.cubes.end();) {
      // An entry goes when either its map key or its cube's own key matches: one filed under "a"
      // whose cube has key "b" is erased when "b" is removed. Entries may hold a null cube.
      const bool match = it->first == item->key || (it->second && it->second->key == item->key);
      it = match ? my_cubes_.cubes.erase(it) : std::next(it);
    }
  }
  save_my_cubes_locked();
}

// The item is never read, so a null one still leads to a save.
void conf_admin_impl::on_cube_installed(cube_item* item) {
  // The installer has put the cube into my cubes already.
  std::lock_guard<std::mutex> files(conf_lock_);
  save_my_cubes_locked();
}

std::wstring conf_admin_impl::world_name() { return locked_copy(world_name_); }

std::wstring conf_admin_impl::appdata_home() { return locked_copy(appdata_home_); }

void conf_admin_impl::set_brenmar_conf(const brenmar_conf& conf) {
  records_guard hold(records_lock_);
  // Replaces only the copy in memory; main_settings_ and the file stay as they are.
  settings_copy_ = conf;
}

brenmar_conf conf_admin_impl::brenmar_conf_copy() { return locked_copy(settings_copy_); }

brenmar_conf conf_admin_impl::brenmar_conf_copy_of_main() { return locked_copy(*main_settings_); }

cube_list_conf conf_admin_impl::my_cubes_copy() {
  records_guard hold(records_lock_);
  cube_list_conf copy;
  for (const auto& entry : my_cubes_.cubes) {
    // The map holds shared pointers, so copying it alone would leave both lists sharing the same
    // cubes. Each cube is cloned, and a null entry stays null.
    copy.cubes[entry.first] = entry.second ? cube_conf::sptr(new cube_conf(*entry.second)) : entry.second;
  }
  return copy;
}

run_status conf_admin_impl::run_status_copy() { return locked_copy(run_status_); }

std::wstring conf_admin_impl::get_cur_env() { return locked_copy(env_word_); }

std::wstring conf_admin_impl::get_sys_type() { return locked_copy(sys_type_); }

// Status 0 lets every user post. With any other status, say 2, the system user "cube" gets true
// and "guest" gets false.
bool conf_admin_impl::can_post2nimbra() {
  if (run_status_copy().release_status == 0) return true;
  return platform::user_name() == L"cube";
}

// Returns the shared object, which the next login rewrites; user_profile_copy() gives a stable
// snapshot.
boost::shared_ptr<user_profile> conf_admin_impl::get_user_profile() { return profile_; }

user_profile conf_admin_impl::user_profile_copy() { return locked_copy(*profile_); }

std::wstring conf_admin_impl::get_log_path() {
  records_guard hold(records_lock_);
  return main_settings_->logs_path();
}

std::wstring conf_admin_impl::get_main_version() { return main_program_version(); }

}  // namespace orvia
