/*
 * Posts a close command to the window whose handle is read from the shared block at the moment of
 * the run. The task keeps only the slaver pointer, so copies and repeated runs use the handle the
 * block holds by then.
 */
#include "core/worker/close_worker_task.h"

#include <cerrno>
#include <cstring>

#include "platform/winmsg/window_messages.h"

namespace orvia {

close_worker_task::close_worker_task(sync_slaver<worker_data>* slaver) : slaver_(slaver) {}

// The task base is built afresh instead of copied; its run state is then carried over by hand.
close_worker_task::close_worker_task(const close_worker_task& other)
    : task(), no_report_task(other), slaver_(other.slaver_) {
  set_run_state(const_cast<close_worker_task&>(other).run_state());
}

close_worker_task& close_worker_task::operator=(const close_worker_task& other) {
  if (this != &other) {
    slaver_ = other.slaver_;
    set_run_state(const_cast<close_worker_task&>(other).run_state());
  }
  return *this;
}

bool close_worker_task::execute(xlogger_holder* /*log*/) {
  const platform::HWND window = slaver_->data()->worker_window;
  if (!platform::post_message(window, platform::WM_COMMAND, platform::IDCANCEL, 0)) {
    // Saved first, since the logging calls may change errno.
    const int error = errno;
    XLOG_ERR(log_ins(log_def::main_log)) << L"cannot post IDCANCEL to the worker window " << window << L": "
                                         << std::strerror(error);
  }
  return true;
}

bool close_worker_task::stop_execute(bool /*stop_for_good*/) { return true; }

}  // namespace orvia
