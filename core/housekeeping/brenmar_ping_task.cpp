/*
 * Makes two calls to the statistics service per run, unless a permanent stop came first.
 */
#include "core/housekeeping/brenmar_ping_task.h"

namespace orvia {

brenmar_ping_task::brenmar_ping_task(boost::shared_ptr<nimbra::stat_svc> stat, std::wstring version, bool active)
    : stat_(std::move(stat)), version_(std::move(version)), active_(active) {}

bool brenmar_ping_task::execute(xlogger_holder* /*log*/) {
  // Tested once, so a stop arriving between the two calls does not hold back ping.
  if (!active_.load()) return true;
  stat_->stat();
  stat_->ping(version_);
  return true;
}

bool brenmar_ping_task::stop_execute(bool stop_for_good) {
  if (stop_for_good) active_.store(false);
  return true;
}

}  // namespace orvia
