/*
 * Brings up the platform core and takes it down again in a fixed order. The public architect
 * checks its strategy and forwards calls to architect_impl, which starts the environment, sets up
 * the logs, connects the hub signals and publishes the cloud services in the process context.
 * Tasks arrive by direct call or by hub signal and end up in the same dispatcher. Real-time tasks
 * wait there until start_work starts their unit, after the strategy has had its turn.
 */
#include "core/architect/architect.h"

#include <boost/any.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "cloud/remote_utls.h"
#include "common/check.h"
#include "common/log_setup.h"
#include "core/architect/architect_impl.h"
#include "core/housekeeping/brenmar_ping_task.h"
#include "core/upgrade/brenmar_upgrade_task.h"
#include "core/upgrade/cube_auto_upgrade_task.h"
#include "platform/context/context.h"

namespace orvia {

namespace {

// The level is bound now, but get_acs runs only when a service invokes the factory.
nimbra::service_base::acs_factory accessors_of(int level) {
  return boost::bind(&nimbra::remote_utls::get_acs, service_def::update_level_t(level));
}

// Takes `key` out of the process context when it still holds `published`
// (another architect may have replaced it since).
template <class Published>
void unpublish(const wchar_t* key, Published* published) {
  const boost::any value = context::get(key);
  // The pointer form of any_cast gives null for an absent or differently typed value instead of
  // throwing. It matches the exact type only, so Published has to be the interface type used when
  // the key was set.
  const Published* const* held = boost::any_cast<Published*>(&value);
  if (held != nullptr && *held == published) context::erase(key);
}

}  // namespace

architect_impl::architect_impl(const std::wstring& world_name) : morpheus(nullptr, nullptr) {
  log_ = log_ins(log_def::main_log);
  brenmar_env* env = brenmar_env::ins();
  // The logs folder and world name come from the environment, so it must start before the program
  // logs are set up. The log fetched above serves that start; it is fetched again below, and that
  // second pointer is the one the services receive.
  env->start_init(world_name, log_);
  architect::brenmar_log_init(env->get_brenmar_conf()->logs_path(), env->world_name());
  log_ = log_ins(log_def::main_log);

  using namespace boost::placeholders;
  neo* hub = neo::ins();
  hub_links_.emplace_back(hub->login_ok.connect(boost::bind(&architect_impl::on_login_suc, this, _1)));
  hub_links_.emplace_back(hub->accept_realtime_task.connect(boost::bind(&architect_impl::accept_task, this, _1, _2)));
  hub_links_.emplace_back(
      hub->accept_auto_task.connect(boost::bind(&architect_impl::accept_auto_task, this, _1, _2, _3)));
  hub_links_.emplace_back(hub->stop_request.connect(boost::bind(&architect_impl::stop_work, this)));

  // Must come before the ping task is built, because that task is handed stat_svc_.
  publish_services();

  dispatcher_.push_realtime(boost::make_shared<brenmar_ping_task>(stat_svc_, env->get_main_version(), true));
}

architect_impl::~architect_impl() {
  // The slots are bound to a bare this pointer, so they are disconnected before anything is torn
  // down. The services stay published until the task threads have been joined, since a running
  // task may still look them up.
  hub_links_.clear();
  dispatcher_.stop_all();
  dispatcher_.join_all();
  unpublish_services();
}

void architect_impl::publish_services() {
  stat_svc_ = boost::make_shared<nimbra::stat_svc_impl>(accessors_of(0), log_);
  // The cast decides which type the context value holds: a reader, and unpublish, must ask for the
  // interface pointer, not the implementation's.
  context::set(L"stat_svc", static_cast<nimbra::stat_svc*>(stat_svc_.get()));

  auto catalogue = boost::make_shared<nimbra::cube_svc_impl>(accessors_of(2), log_);
  // The agent combines the address of the environment's own cube list with the cloud catalogue,
  // whose accessors use level 2 where the other services use 0.
  cube_svc_ = boost::make_shared<cube_svc_agent>(&brenmar_env::ins()->get_my_cubes()->cubes, catalogue);
  context::set(L"cube_svc", static_cast<nimbra::cube_svc*>(cube_svc_.get()));

  user_svc_ = boost::make_shared<nimbra::user_svc_impl>(accessors_of(0), log_);
  context::set(L"user_svc", static_cast<nimbra::user_svc*>(user_svc_.get()));

  sync_svc_ = boost::make_shared<nimbra::sync_svc_impl>(accessors_of(0), log_);
}

void architect_impl::unpublish_services() {
  unpublish<nimbra::stat_svc>(L"stat_svc", stat_svc_.get());
  unpublish<nimbra::cube_svc>(L"cube_svc", cube_svc_.get());
  unpublish<nimbra::user_svc>(L"user_svc", user_svc_.get());
}

void architect_impl::accept_task(const boost::shared_ptr<task>& t, task_def::task_run_t run_kind) {
  if (run_kind == task_def::realtime_run) {
    dispatcher_.push_realtime(t);
    return;
  }
  XLOG_AT_NAMED(log_, log_error, "orvia::architect_impl::accept_task") << L"auto task, but not accept";
}

void architect_impl::accept_auto_task(int period_s, const boost::shared_ptr<task>& t, int first_delay_s) {
  dispatcher_.accept_auto_task(period_s, t, first_delay_s);
}

void architect_impl::stop_work() {
  // Task threads are joined before the cubes are unloaded, so no task on another dispatcher thread
  // is still running when a cube goes.
  dispatcher_.stop_all();
  dispatcher_.join_all();
  unload_all_cubes();
}

void architect_impl::on_login_suc(user_profile* profile) { brenmar_env::ins()->on_login_suc(profile); }

void architect_impl::start_common_tasks(const main_run_schedule& schedule) {
  // The task keeps the address of cloud_cubes_. That member is destroyed before dispatcher_, so it
  // is the explicit join in the destructor that keeps the address valid while tasks run.
  accept_auto_task(schedule.cube_upgrade.period_s, boost::make_shared<cube_auto_upgrade_task>(&cloud_cubes_),
                   schedule.cube_upgrade.first_delay_s);
  accept_auto_task(schedule.host_upgrade.period_s, boost::make_shared<brenmar_upgrade_task>(),
                   schedule.host_upgrade.first_delay_s);
}

void architect::brenmar_log_init(const std::wstring& folder, const std::wstring& world_name) {
  setup_program_logs(folder, world_name);
}

architect::architect(const std::wstring& world_name, brenmar_run_stg* stg) : stg_(stg) {
  CHECK_TRUE(logic_err, stg != nullptr, L"architect without a run strategy");
  // Built in the body rather than in the initializer list, so that the null check comes first.
  impl_ = std::make_unique<architect_impl>(world_name);
}

// Defined here because unique_ptr needs the complete architect_impl to delete it, and the public
// header only declares that class.
architect::~architect() = default;

void architect::start_work() {
  // The strategy works on the implementation directly. Real-time tasks it queues wait behind the
  // ping task from the constructor.
  stg_->start_work(impl_.get());
  impl_->dispatcher().start_realtime();
}

bool architect::need_login() { return brenmar_env::ins()->need_login(); }

void architect::on_login_suc(user_profile* profile) { impl_->on_login_suc(profile); }

void architect::accept_auto_task(int period_s, boost::shared_ptr<task> t, int first_delay_s) {
  impl_->accept_auto_task(period_s, t, first_delay_s);
}

void architect::accept_realtime_task(boost::shared_ptr<task> t, task_def::task_run_t run_kind) {
  impl_->accept_task(t, run_kind);
}

morpheus* architect::get_morpheus() { return impl_.get(); }

void architect::stop_work() { impl_->stop_work(); }

std::size_t architect::periodic_unit_count() { return impl_->dispatcher().periodic_unit_count(); }

cube_item::sptr_vector_t architect::cloud_cubes() { return impl_->cloud_cubes().copy(); }

}  // namespace orvia
