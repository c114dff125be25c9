#include "core/worker/worker_admin_task.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "bus/brenmar/neo.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/winmsg/window_messages.h"

namespace orvia {
namespace {

// The block's fields read and written without its lock (close_worker, as
// designed, takes none): whole loads and stores, so none is ever seen torn.
template <class T>
T load_field(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

template <class T>
void store_field(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

// A worker that died holding the block's lock may have left the block half
// written; the lock is usable again and what follows reads the state anew.
void note_dead_holder(const platform::process_shared_lock& lock) {
  if (lock.owner_died()) {
    XLOG_ERR(log_ins(log_def::main_log)) << L"the worker died holding the block's lock; its state is read again";
  }
}

// A lock that cannot be taken at all: a taker that found its holder dead
// and gave it back without making it usable again leaves it unrecoverable
// (ENOTRECOVERABLE) for every process that maps the block.
std::wstring unusable_lock_text(const std::system_error& e) {
  return L"the worker block's lock cannot be taken (" + platform::utf8_to_wide(e.what()) +
         L"); the worker is neither started nor waited for";
}

}  // namespace

worker_admin_task::worker_admin_task(sync_master<worker_data>* master) : master_(master) {
  neo* hub = neo::ins();
  connections_.emplace_back(hub->stop_request.connect([this] { close_worker(); }, boost::signals2::at_back));
  connections_.emplace_back(
      hub->cube_installed.connect([this](cube_item* item) { close_worker2(item); }, boost::signals2::at_back));
  connections_.emplace_back(
      hub->cube_removed.connect([this](cube_item* item) { close_worker2(item); }, boost::signals2::at_back));
}

worker_admin_task::~worker_admin_task() = default;

bool worker_admin_task::execute(xlogger_holder* /*log*/) {
  if (stopped_) return true;
  std::int32_t state;
  try {
    platform::process_shared_lock lock(*master_->mutex());
    note_dead_holder(lock);
    state = load_field(master_->data()->state);
    if (state == worker_data::running) {
      master_->condition()->wait(lock);
      note_dead_holder(lock);
      return true;
    }
  } catch (const std::system_error& e) {
    // Said once: the task runs again and again, and the lock stays so.
    if (!lock_failure_told_.exchange(true)) {
      XLOG_ERR(log_ins(log_def::main_log)) << unusable_lock_text(e);
    }
    return true;
  }
  if (state == worker_data::not_running) {
    // The worker takes a moment to say it runs; until then the state stays
    // 0, and a new start would only pile up workers.
    const long last = last_worker_pid_;
    if (last != 0 && platform::process_alive(last)) return true;
    start_worker();
  }
  return true;
}

bool worker_admin_task::stop_execute(bool /*stop_for_good*/) {
  if (stopped_) return true;
  try {
    platform::process_shared_lock lock(*master_->mutex());
    note_dead_holder(lock);
    if (stopped_) return true;
    mark_stopped();
  } catch (const std::system_error& e) {
    // The stop must hold all the same, or a waiting execute (and the
    // engine's stop with it) would wait for ever: the state is written as
    // one whole value, and waking needs no lock.
    XLOG_ERR(log_ins(log_def::main_log)) << unusable_lock_text(e);
    if (!stopped_) mark_stopped();
  }
  return true;
}

void worker_admin_task::mark_stopped() {
  store_field(master_->data()->state, static_cast<std::int32_t>(worker_data::stop_asked));
  master_->condition()->notify_all();
  stopped_ = true;
}

bool worker_admin_task::start_worker() {
  const std::string program =
      platform::own_program_folder() + "/" + platform::wide_to_utf8(platform::program_file_name(L"Velmora_worker.exe"));
  const platform::spawn_result started = platform::spawn_detached(program, {});
  if (!started.started) {
    XLOG_ERR(log_ins(log_def::main_log)) << L"cannot start the worker " << program << L": "
                                         << std::strerror(started.start_error);
    return false;
  }
  last_worker_pid_ = started.pid;
  XLOG_INFO(log_ins(log_def::main_log)) << L"worker started, pid " << started.pid;
  return true;
}

void worker_admin_task::close_worker() {
  // No lock: a close request must never wait for the worker.
  const std::int32_t state = load_field(master_->data()->state);
  const platform::HWND window = load_field(master_->data()->worker_window);
  if (state == worker_data::not_running) return;
  // A window that no longer exists is logged rather than lost without notice.
  if (!platform::post_message(window, platform::WM_COMMAND, platform::IDCANCEL, 0)) {
    const int error = errno;
    XLOG_ERR(log_ins(log_def::main_log)) << L"cannot post IDCANCEL to the worker window " << window << L": "
                                         << std::strerror(error);
  }
}

void worker_admin_task::close_worker2(cube_item* /*unused*/) { close_worker(); }

}  // namespace orvia
