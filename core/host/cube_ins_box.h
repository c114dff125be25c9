// One place of the host's cube bar: the cube that sits there, its catalogue
// record and its entry in the user's cube list. A box brings its cube up
// (agent, four message ids, load) and takes it down again.
//
// A plain value: copying a box copies its name and shares its pointers.
// Not thread-safe: the bar's lock serialises load, which also keeps the
// message ids unique.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "common/type_defs.h"
#include "core/host/cube.h"

namespace orvia {

struct CULMETH_API cube_ins_box : smart_def<cube_ins_box>,
                                  sptr_vector<cube_ins_box>,
                                  sptr_map<std::wstring, cube_ins_box> {
  // The name of a free place.
  static const wchar_t* const empty_name;
  // The generator of message ids: each load takes n and hands out n+1 to
  // n+4. Starts at 10000; ids are never given back.
  static int _ctrl_idg;

  explicit cube_ins_box(int pos);
  cube_ins_box(int pos, const wchar_t* name);
  cube_ins_box(int pos, const std::wstring& name);
  // A fresh, empty catalogue record is made for the box.
  cube_ins_box(int pos, const std::wstring& name, cube_conf::sptr entry);
  cube_ins_box(int pos, const std::wstring& name, cube_item::sptr item, cube_conf::sptr entry);
  cube_ins_box(int pos, const std::wstring& name, orvia::cube::sptr hosted, cube_item::sptr item, cube_conf::sptr entry);

  // Brings the cube up: reads "main_conf" from the process context under
  // the environment's records lock (a missing key throws before any id is
  // spent), spends four ids, makes the
  // agent (replacing a cube held before), instances it from the runtime
  // folder (its exceptions leave here: the box keeps the agent, no signal),
  // loads it with modules folder + key + "-" + version (result ignored) and
  // fires hub signals 12 (the cube) and 9 (the record).
  void load();
  // When the box holds a cube: hub signal 13 with the cube, then its unload.
  void unload();
  // When the box holds a cube: its undock, then dock(parent, area).
  void redock(platform::HWND parent, platform::RECT& area);
  bool is_free() const;
  // Frees the place; the cube, record and entry stay held.
  void clear();

  int pos;
  std::wstring name;
  orvia::cube::sptr cube;
  cube_item::sptr item;
  cube_conf::sptr conf;
};

}  // namespace orvia
