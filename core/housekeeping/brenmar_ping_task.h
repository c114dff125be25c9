// Tells the cloud once, at start, which version of the host program runs:
// the statistics service's `stat`, then its `ping` with the version. The
// architect queues it on the real-time unit while it is constructed; it runs
// when that unit starts.
//
// Thread-safe: stop_execute may be called from any thread while the task
// waits or runs.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <string>

#include "cloud/cloud_services.h"
#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API brenmar_ping_task : public task, public report_task {
 public:
  // Shares the statistics service; `version` is the host program's.
  brenmar_ping_task(boost::shared_ptr<nimbra::stat_svc> stat, std::wstring version, bool active);
  brenmar_ping_task(const brenmar_ping_task&) = delete;
  brenmar_ping_task& operator=(const brenmar_ping_task&) = delete;

  // While active: stat, then ping with the version; both results are
  // ignored (an unreachable service is no failure). Errors of the
  // accessor's set-up pass through to the worker. Always true.
  bool execute(xlogger_holder* log) override;
  // true: the task becomes inactive (a later or current run that has not yet
  // looked does nothing); false: no change. True.
  bool stop_execute(bool stop_for_good) override;

  bool active() const { return active_.load(); }

 private:
  boost::shared_ptr<nimbra::stat_svc> stat_;
  std::wstring version_;
  std::atomic<bool> active_;
};

}  // namespace orvia
