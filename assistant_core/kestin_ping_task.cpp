/*
 * Sends one round of statistics calls per run, gated by an atomic flag that stop_execute can clear
 * and nothing here sets again.
 */
#include "assistant_core/kestin_ping_task.h"

namespace orvia {

kestin_ping_task::kestin_ping_task(boost::shared_ptr<nimbra::stat_svc> svc, const std::wstring& version, bool active)
    : svc_(std::move(svc)), version_(version), active_(active) {}

bool kestin_ping_task::execute(xlogger_holder*) {
  if (!active_.load()) return true;
  svc_->stat();
  svc_->ping(version_);
  return true;
}

bool kestin_ping_task::stop_execute(bool stop_for_good) {
  if (stop_for_good) active_.store(false);
  return true;
}

}  // namespace orvia
