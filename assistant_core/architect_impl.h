// The architect's inner part: the task dispatcher and the main log. Handed
// to run strategies; not exported.
#pragma once

#include <string>

#include "core/task/task_dispatcher.h"
#include "platform/context/xlogger.h"

namespace orvia {

class architect_impl {
 public:
  // Starts the assistant environment and the program logs (see architect).
  explicit architect_impl(const std::wstring& world_name);
  // Stops and joins every unit, then the dispatcher goes.
  ~architect_impl();
  architect_impl(const architect_impl&) = delete;
  architect_impl& operator=(const architect_impl&) = delete;

  void accept_task(const boost::shared_ptr<task>& t, task_def::task_run_t run_kind);

  task_dispatcher dispatcher;
  xlogger_holder* main_log = nullptr;  // log kind 1, once the logs are set up
};

}  // namespace orvia
