// The two-hourly look for a newer version of the host program: the version
// block of the host program ("Velmora.exe" here, in the host program's
// folder) is compared with the catalogue's host entries (type 2) and, when
// the catalogue's is newer, the updater ("Velmora_update.exe", beside the
// host program) is started and takes over. When the updater cannot be
// started, the user is told with a notice box (type 3).
//
// A running updater is found by its single-instance lock. A current version
// that cannot be read ("none") starts nothing. Failures (catalogue down) are
// logged inside `execute`, which returns normally, so the periodic unit
// keeps the task.
//
// Runs on its periodic unit's thread; `stop_execute` may come from another.
#pragma once

#include <atomic>
#include <string>

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API brenmar_upgrade_task : public task, public no_report_task {
 public:
  // The updater's single-instance lock.
  static const wchar_t* const updater_lock_name;

  // The host program and the updater in the running program's folder.
  brenmar_upgrade_task();
  // The same in `program_folder` (no trailing '/').
  explicit brenmar_upgrade_task(std::string program_folder);

  // Always true.
  bool execute(xlogger_holder* log) override;
  // Every later execute does nothing; true.
  bool stop_execute(bool stop_for_good) override;

  // Starts the updater by its absolute path unless one holds its lock;
  // false only when the start failed.
  bool start_host_updater();

 private:
  std::string folder_;
  std::atomic<bool> stopped_{false};
};

}  // namespace orvia
