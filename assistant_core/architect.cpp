/*
 * Brings up the environment, the logs and the task dispatcher in that order, and takes them down
 * by stopping and joining the workers. The exported class forwards its calls to the implementation
 * object, which is also what a run strategy receives, so strategies and callers reach the same
 * dispatcher.
 */
#include "assistant_core/architect.h"

#include "assistant_core/architect_impl.h"
#include "bus/kestin/kestin_env.h"
#include "common/check.h"
#include "common/log_setup.h"

namespace orvia {

architect_impl::architect_impl(const std::wstring& world_name) {
  kestin_env* env = kestin_env::ins();
  env->start_init(world_name, nullptr);
  // Folder and name are read back from the environment, so this has to follow start_init.
  architect::log_init(env->get_kestin_conf()->logs_path(), env->world_name());
  main_log = log_ins(log_def::main_log);
}

// Every unit is told to stop before any is joined, so they wind down together. After stop_work
// both calls run a second time here.
architect_impl::~architect_impl() {
  dispatcher.stop_all();
  dispatcher.join_all();
}

void architect_impl::accept_task(const boost::shared_ptr<task>& t, task_def::task_run_t run_kind) {
  if (run_kind == task_def::realtime_run) {
    dispatcher.push_realtime(t);
    return;
  }
  XLOG_AT_NAMED(main_log, log_error, "orvia::architect_impl::accept_task") << L"auto task, but not accept";
}

void architect::log_init(const std::wstring& folder, const std::wstring& name) { setup_program_logs(folder, name); }

architect::architect(const std::wstring& world_name, kestin_run_stg* stg) : stg_(stg) {
  CHECK_TRUE(logic_err, stg != nullptr, L"architect without a run strategy");
  impl_ = std::make_unique<architect_impl>(world_name);
}

// Defaulted here because destroying the unique_ptr needs the complete architect_impl, which the
// header only declares.
architect::~architect() = default;

void architect::start_work() {
  // If the strategy throws, the real-time workers are never started.
  stg_->start_work(impl_.get());
  impl_->dispatcher.start_realtime();
}

void architect::stop_work() {
  impl_->dispatcher.stop_all();
  impl_->dispatcher.join_all();
}

void architect::accept_auto_task(int period_s, boost::shared_ptr<task> t, int first_delay_s) {
  impl_->dispatcher.accept_auto_task(period_s, t, first_delay_s);
}

void architect::accept_realtime_task(boost::shared_ptr<task> t, task_def::task_run_t run_kind) {
  impl_->accept_task(t, run_kind);
}

size_t architect::periodic_unit_count() { return impl_->dispatcher.periodic_unit_count(); }

}  // namespace orvia
