// The report side of a task. After a task has run, its worker asks it
// whether it has something to report and writes that text to the unit's log.
// A worker finds the report side of a task by a dynamic cast to report_able.
//
// Concrete tasks derive from `task` first and from report_task or
// no_report_task second.
#pragma once

#include <boost/shared_ptr.hpp>
#include <sstream>
#include <string>

#include "core/task/task_api.h"

namespace orvia {

class task;

class ORVIA_TASK_API report_able {
 public:
  virtual bool need_report() = 0;
  virtual std::wstring report() = 0;
  virtual ~report_able() {}
};

// A task that reports: it writes into report_stream_ during `execute`.
// Nothing clears the stream, so each report repeats everything written
// before. Used by the thread that runs the task only.
class ORVIA_TASK_API report_task : public report_able {
 public:
  bool need_report() override { return true; }
  // The whole text written to the stream since construction.
  std::wstring report() override { return report_stream_.str(); }

 protected:
  std::wstringstream report_stream_{std::ios::in | std::ios::out};
};

// A task that never reports.
class ORVIA_TASK_API no_report_task : public report_able {
 public:
  bool need_report() override { return false; }
  std::wstring report() override { return std::wstring(); }
};

// Forwards the report side of another task (a ring reports what its inner
// task reports). Borrows that task: its holder must keep it alive as long as
// the agent.
class ORVIA_TASK_API report_agent : public report_able {
 public:
  explicit report_agent(const boost::shared_ptr<task>& target);

  // The target's answer; false without a target.
  bool need_report() override;
  // The target's report; empty without a target.
  std::wstring report() override;

 private:
  report_able* target_;  // null when the target does not report
};

}  // namespace orvia
