// The hourly look for newer versions of the user's installed cubes. A cube
// whose new version the catalogue marks as forced is offered to the user at
// once (prompt_admin::ask, type 18) and, on yes, installed in the same run;
// the user's list then takes the new version and my_cubes.json is saved.
// Any other newer version gets one notice ("brenmar", level 1, callback
// "upgrade_" + key), remembered per user in unique.data so that it is not
// repeated. Cubes upgraded in the run are announced afterwards with hub
// signal 15 (cube_upgraded), one each.
//
// Failures (catalogue unreachable, one failed install) are logged here and
// do not leave `execute`: the periodic unit keeps the task, the other cubes
// are still looked at and the upgraded ones still announced.
//
// Runs on its periodic unit's thread; the question blocks it until answered.
#pragma once

#include <mutex>
#include <string>

#include "common/cube_item.h"
#include "core/upgrade/cloud_cube_list.h"
#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API cube_auto_upgrade_task : public task, public report_task {
 public:
  // `list` is borrowed: each run replaces its content with the installed
  // cubes as the catalogue lists them (empty when the catalogue fails), in
  // one step under the list's lock, so the host may read it meanwhile.
  explicit cube_auto_upgrade_task(cloud_cube_list* list);

  // Always true.
  bool execute(xlogger_holder* log) override;
  // A run cannot be interrupted; true.
  bool stop_execute(bool stop_for_good) override;

 private:
  // Installs `item`; true when done. Failures are logged.
  bool upgrade(const cube_item::sptr& item, xlogger_holder* log);
  cloud_cube_list* list_;
};

// The announced upgrade marks (key "_" version) of the current user, in the
// user's "unique.data": each mark written as "|" + its UTF-8 text. Both
// operations are serialised by the object's lock; a file that cannot be
// read counts as empty and one that cannot be written loses the mark, both
// logged in the main log.
class CULMETH_API unique_data_set {
 public:
  // The process-wide set, made on the first call.
  static unique_data_set& ins();

  bool contains(const std::wstring& mark);
  void add(const std::wstring& mark);

 private:
  unique_data_set() = default;
  std::string path();
  std::mutex mutex_;
  const std::wstring file_name_ = L"unique.data";
};

}  // namespace orvia
