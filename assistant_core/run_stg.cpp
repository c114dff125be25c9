/*
 * Supplies the strategy base's special members and stamps out three strategies whose start_work is
 * empty, so an architect given one goes straight on to its real-time unit.
 */
#include "assistant_core/run_stg.h"

namespace orvia {

kestin_run_stg::kestin_run_stg() = default;
kestin_run_stg::kestin_run_stg(const kestin_run_stg&) = default;
kestin_run_stg& kestin_run_stg::operator=(const kestin_run_stg&) = default;
kestin_run_stg::~kestin_run_stg() = default;

// The three strategies share their shape and, so far, their (empty) work.
#define ORVIA_EMPTY_RUN_STG(name)                          \
  name::name() = default;                                  \
  name::name(const name&) = default;                       \
  name& name::operator=(const name&) = default;            \
  name::~name() = default;                                 \
  void name::start_work(architect_impl*) {}

// Each expansion ends in a function body, so these lines take no semicolon.
ORVIA_EMPTY_RUN_STG(main_run_stg)
ORVIA_EMPTY_RUN_STG(backend_run_stg)
ORVIA_EMPTY_RUN_STG(test_run_stg)

#undef ORVIA_EMPTY_RUN_STG

}  // namespace orvia
