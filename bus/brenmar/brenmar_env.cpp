/*
 * Forwards the environment's public operations to one conf_admin_impl, which holds the records,
 * the locks and the file handling, so that users of the header do not depend on them. This layer
 * only adapts arguments and results, such as unwrapping a shared pointer or turning the records
 * mutex into a held lock. start_init has to run before the configuration path calls, which throw
 * while there is no data home.
 */
#include "bus/brenmar/brenmar_env.h"

#include "bus/brenmar/conf_admin_impl.h"

namespace orvia {

brenmar_env* brenmar_env::ins() {
  static brenmar_env instance;
  return &instance;
}

brenmar_env::brenmar_env() : impl_(new conf_admin_impl) {}

// Defined here because unique_ptr needs the complete conf_admin_impl to delete it; defaulted in
// the header, where the class is only declared, it would not compile for users.
brenmar_env::~brenmar_env() = default;

void brenmar_env::start_init(const std::wstring& world_name, xlogger_holder* log) {
  impl_->start_init(world_name, log);
}

std::wstring brenmar_env::world_name() { return impl_->world_name(); }

brenmar_conf* brenmar_env::get_brenmar_conf() { return impl_->get_brenmar_conf(); }

void brenmar_env::set_brenmar_conf(brenmar_conf& conf) { impl_->set_brenmar_conf(conf); }

// Writes the given record to disk without touching the settings copy, so a caller that wants both
// must also call set_brenmar_conf.
void brenmar_env::keep_brenmar_conf(brenmar_conf* conf) { impl_->save_main_conf(conf); }

cube_list_conf* brenmar_env::get_my_cubes() { return impl_->get_my_cubes(); }

void brenmar_env::reload_my_cubes() { impl_->load_my_cubes(); }

bool brenmar_env::keep_cube_version(const std::wstring& key, const std::wstring& version) {
  return impl_->keep_cube_version(key, version);
}

run_status* brenmar_env::get_run_status() { return impl_->get_run_status(); }

std::wstring brenmar_env::get_cur_env() { return impl_->get_cur_env(); }

std::wstring brenmar_env::get_sys_type() { return impl_->get_sys_type(); }

bool brenmar_env::can_post2nimbra() { return impl_->can_post2nimbra(); }

// Reads system_conf.json anew on each call, so an edit to the file takes effect without a restart.
bool brenmar_env::need_login() { return impl_->need_login(); }

void brenmar_env::on_login_suc(user_profile* profile) { impl_->on_login_suc(profile); }

void brenmar_env::net_offline() { impl_->net_offline(); }

void brenmar_env::update_brenmar_env(std::wstring env) { impl_->update_brenmar_env(env); }

void brenmar_env::set_auto_login(bool on) { impl_->set_auto_login(on); }

void brenmar_env::set_save_password(bool on) { impl_->set_save_password(on); }

bool brenmar_env::is_auto_login() { return impl_->is_auto_login(); }

void brenmar_env::get_autologin_profile(user_profile* profile) { impl_->get_autologin_profile(profile); }

void brenmar_env::get_login_setting(user_profile* profile) { impl_->get_login_setting(profile); }

boost::shared_ptr<user_profile> brenmar_env::get_user_profile() { return impl_->get_user_profile(); }

// An empty shared pointer arrives as null, which the implementation ignores.
void brenmar_env::load_last_user(boost::shared_ptr<user_profile> profile) { impl_->load_last_user(profile.get()); }

std::wstring brenmar_env::cubeconfs_path(const wchar_t* first, const wchar_t* second) {
  return impl_->cubeconfs_path(first, second);
}

std::wstring brenmar_env::mainconfs_path(const wchar_t* name) { return impl_->mainconfs_path(name); }

std::wstring brenmar_env::rootconfs_path(const wchar_t* name) { return impl_->rootconfs_path(name); }

boost::shared_ptr<std::ostream> brenmar_env::mainconfs_wstream(const wchar_t* name) {
  return impl_->mainconfs_wstream(name);
}

std::wstring brenmar_env::get_notice_db_path() { return impl_->get_notice_db_path(); }

std::wstring brenmar_env::get_log_path() { return impl_->get_log_path(); }

std::wstring brenmar_env::get_main_version() { return impl_->get_main_version(); }

std::unique_lock<std::recursive_mutex> brenmar_env::lock_records() {
  // Constructing the unique_lock takes the mutex, and ownership moves to the caller. Keep the
  // result in a named variable: a discarded temporary unlocks again at once.
  return std::unique_lock<std::recursive_mutex>(impl_->records_lock());
}

brenmar_conf brenmar_env::brenmar_conf_copy() { return impl_->brenmar_conf_copy(); }

cube_list_conf brenmar_env::my_cubes_copy() { return impl_->my_cubes_copy(); }

run_status brenmar_env::run_status_copy() { return impl_->run_status_copy(); }

user_profile brenmar_env::user_profile_copy() { return impl_->user_profile_copy(); }

}  // namespace orvia
