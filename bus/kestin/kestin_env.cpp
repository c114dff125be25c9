/*
 * Passes the calls on the process-wide environment to the one conf_admin_impl it owns, which holds
 * the state and the locks. Only get_main_version bypasses it and asks for the running program's
 * version. start_init has to come first: until it has found a data home, the conf path calls throw
 * logic_err.
 */
#include "bus/kestin/kestin_env.h"

#include "bus/kestin/conf_admin_impl.h"
#include "common/version_utls.h"

namespace orvia {

kestin_env* kestin_env::ins() {
  static kestin_env instance;
  return &instance;
}

kestin_env::kestin_env() : impl_(new conf_admin_impl) {}

// Defined here because unique_ptr needs the complete conf_admin_impl to delete it, and the header
// only declares that class.
kestin_env::~kestin_env() = default;

void kestin_env::start_init(const std::wstring& world_name, xlogger_holder* log) { impl_->start_init(world_name, log); }

std::wstring kestin_env::world_name() { return impl_->world_name(); }

kestin_conf* kestin_env::get_kestin_conf() { return impl_->get_kestin_conf(); }

// The implementation takes a const reference, so the caller's object stays unchanged.
void kestin_env::set_kestin_conf(kestin_conf& conf) { impl_->set_kestin_conf(conf); }

boost::shared_ptr<user_profile> kestin_env::get_user_profile() { return impl_->get_user_profile(); }

run_status* kestin_env::get_run_status() { return impl_->get_run_status(); }

std::wstring kestin_env::get_cur_env() { return impl_->get_cur_env(); }

std::wstring kestin_env::get_log_path() { return impl_->get_log_path(); }

std::wstring kestin_env::get_main_version() { return main_program_version(); }

std::wstring kestin_env::mainconfs_path(const wchar_t* name) { return impl_->mainconfs_path(name); }

std::wstring kestin_env::rootconfs_path(const wchar_t* name) { return impl_->rootconfs_path(name); }

boost::shared_ptr<std::ostream> kestin_env::mainconfs_wstream(const wchar_t* name) {
  return impl_->mainconfs_wstream(name);
}

void kestin_env::net_offline() { impl_->net_offline(); }

bool kestin_env::clear_cache() { return impl_->clear_cache(); }

bool kestin_env::clear_cookie() { return impl_->clear_cookie(); }

}  // namespace orvia
