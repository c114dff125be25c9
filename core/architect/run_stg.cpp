/*
 * Decides which periodic tasks an architect is given at start. The normal run passes its schedule
 * to the architect for the common tasks and then adds the memory-control task itself; the other
 * two strategies have an empty start_work.
 */
#include "core/architect/run_stg.h"

#include <boost/make_shared.hpp>

#include "core/architect/architect_impl.h"
#include "core/housekeeping/brenmar_memctrl_task.h"

namespace orvia {

brenmar_run_stg::brenmar_run_stg() = default;
brenmar_run_stg::brenmar_run_stg(const brenmar_run_stg&) = default;
brenmar_run_stg& brenmar_run_stg::operator=(const brenmar_run_stg&) = default;
brenmar_run_stg::~brenmar_run_stg() = default;

main_run_stg::main_run_stg() = default;
main_run_stg::main_run_stg(const main_run_schedule& schedule) : schedule_(schedule) {}
main_run_stg::main_run_stg(const main_run_stg&) = default;
main_run_stg& main_run_stg::operator=(const main_run_stg&) = default;
main_run_stg::~main_run_stg() = default;

void main_run_stg::start_work(architect_impl* impl) {
  impl->start_common_tasks(schedule_);
  // The period is passed before the first delay. With the default schedule that is 5 and 0: the
  // task runs without an initial wait, then its unit pauses 5 s after each run.
  impl->accept_auto_task(schedule_.memctrl.period_s, boost::make_shared<brenmar_memctrl_task>(),
                         schedule_.memctrl.first_delay_s);
}

// The two strategies without periodic work share their shape.
#define ORVIA_IDLE_RUN_STG(name)                \
  name::name() = default;                       \
  name::name(const name&) = default;            \
  name& name::operator=(const name&) = default; \
  name::~name() = default;                      \
  void name::start_work(architect_impl*) {}

ORVIA_IDLE_RUN_STG(backend_run_stg)
ORVIA_IDLE_RUN_STG(test_run_stg)

#undef ORVIA_IDLE_RUN_STG

}  // namespace orvia
