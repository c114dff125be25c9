// The process's one cube bar: ten places, each a box, filled from the
// user's cube list, and the installed boxes by key. It loads every cube at
// start, installs a cube into the first free place, removes one, unloads
// everything at stop and asks each docked cube to paint its button. Drawing
// is the cubes' own; the bar has no sizes or images.
//
// Thread-safety: `lock` (not recursive) is held through load_all_cube,
// install_cube and uninst_cube, cube calls and the signals they fire
// included; a listener must not call back into those three on the same
// thread. The other operations take no lock: callers keep them apart from
// the locked ones.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/cloud_services.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "core/host/cube_ins_box.h"
#include "bus/hub_types.h"

namespace orvia {

class CULMETH_API cubes_nav {
 public:
  static constexpr int place_count = 10;

  // The bar of the process, made empty on first use.
  static cubes_nav* ins();

  cubes_nav() = default;
  cubes_nav(const cubes_nav&) = delete;
  cubes_nav& operator=(const cubes_nav&) = delete;

  // Rebuilds the ten places from `list` (borrowed for the call), asking
  // `catalogue` for each entry's record: an entry it does not know gets no
  // place. An entry whose place is outside 0-9 or already taken goes into
  // the first free place (its entry renumbered), or, with the bar full, is
  // skipped with a log line. The catalogue's exceptions leave here. The
  // list is read and renumbered under the environment's records lock, which
  // is not held while the catalogue is asked; an entry that left the list
  // meanwhile (a login restart, an uninstall) or whose version changed gets
  // no place and is not renumbered.
  void init(cube_list_conf* list, nimbra::cube_svc* catalogue);
  // Loads every occupied place in bar order; a place that fails shows the
  // error box "不能加此 [<key>] 组件" and the next one is loaded.
  void load_all_cube();
  // Installs `item` (copied) into the first free place, loads it, records it
  // in the user's cube list and fires hub signal 10 with `item`. An
  // installed key shows "此组件已经安装!" and changes nothing. Throws
  // logic_err "已没有组件位置" on a full bar and the box's load errors; then
  // nothing is placed or recorded.
  void install_cube(cube_item* item);
  // Unloads the key's box, keeps a copy of its record in the hub's kept
  // data, frees the place and fires hub signal 8. An unknown key is logged
  // and left. `command` changes nothing.
  void uninst_cube(cube_item* item, layout::cmd_t command);
  // Unloads every box, then drops all places until the next init.
  void unload_all_cube();
  // Renumbers the entries of the occupied places 0, 1, 2... in bar order,
  // under the records lock; an entry that is no longer in the user's list
  // (the environment's) keeps its number and takes none.
  void reset_pos();
  // The first free place; throws logic_err "已没有组件位置" when none is.
  int get_free_pos();
  // The box installed under `key`, or empty.
  cube_ins_box::sptr get_cube_ins(const std::wstring& key);
  // show_dock(dc) of every docked cube in bar order.
  void show_cube_btn(platform::HDC* dc);

  // The places in bar order (empty before init); for the host's reading.
  const cube_ins_box::sptr_vector_t& places() const { return slots; }

 private:
  std::timed_mutex lock;  // guards the locked operations' whole runs
  cube_ins_box::sptr_vector_t slots;
  std::map<std::wstring, cube_ins_box::sptr> installed;
};

}  // namespace orvia
