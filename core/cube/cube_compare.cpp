/*
 * Marks each catalogue entry against the installed cubes under the records lock, then fetches
 * icons once the lock is released, so slow downloads do not hold it. The marks go into shared
 * entry objects, so the caller's vector and the returned copy both show them.
 */
#include "core/cube/cube_compare.h"

#include "bus/brenmar/brenmar_env.h"
#include "common/version_utls.h"
#include "core/cube/cube_icons.h"
#include "platform/context/xlogger.h"

namespace orvia {

cube_item::sptr_vector_t compare_cubes(const cube_conf::sptr_map_t& installed, cube_item::sptr_vector_t& catalogue) {
  xlogger_holder* log = log_ins(log_def::main_log);
  {
    const auto records_guard = brenmar_env::ins()->lock_records();
    // Takes the records lock again on this thread, so that lock must allow nesting.
    const std::wstring folder = cube_icons_folder();
    for (const cube_item::sptr& entry : catalogue) {
      if (!entry) continue;
      entry->local_icon_path = cube_icon_url(folder, *entry);
      entry->install_state = 2;
      const auto mine = installed.find(entry->key);
      if (mine == installed.end() || !mine->second) continue;
      XLOG_DBG(log) << entry->id << L" installed ";
      entry->install_state = 0;
      // An installed version newer than the catalogue's also keeps state 0.
      if (compare_version_parts(entry->version, mine->second->version) > 0) {
        XLOG_DBG(log) << entry->id << L" old";
        entry->install_state = 1;
      }
    }
  }
  fetch_cube_icons(catalogue);
  return catalogue;
}

}  // namespace orvia
