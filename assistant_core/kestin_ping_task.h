// The assistant's ping task: tells the cloud's statistics service that the
// assistant is alive. Accept it as a real-time task (one ping) or as a
// periodic one (one ping per period); once stopped it stays but does
// nothing. execute runs on a worker thread, stop_execute on any other.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <string>

#include "cloud/cloud_services.h"
#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class OSTRAVEL_API kestin_ping_task : public task, public report_task {
 public:
  // `svc` is shared with the task; `version` goes with every ping.
  kestin_ping_task(boost::shared_ptr<nimbra::stat_svc> svc, const std::wstring& version, bool active);

  // When active: the service's stat(), then ping(version), both results
  // ignored. Returns true.
  bool execute(xlogger_holder* log) override;
  // With true, makes the task inactive; a ping already begun finishes.
  // Returns true.
  bool stop_execute(bool stop_for_good) override;

 private:
  boost::shared_ptr<nimbra::stat_svc> svc_;
  std::wstring version_;
  std::atomic<bool> active_;  // written by stop_execute, read by execute
};

}  // namespace orvia
