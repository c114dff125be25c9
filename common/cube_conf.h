// One cube in the user's cube list, and the list (my_cubes.json;
// process-context key "my_cubes_conf").
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE cube_conf : conf_utls<cube_conf>, conf_base {
  std::wstring key;      // the cube's key, as in cube_item
  std::wstring version;  // installed version
  int pos_index = 0;     // position in the host bar
  int mod_type = 0;
  int status = 1;

  std::string to_string() const override;
};

std::ostream& write_cube_conf(std::ostream& out, const cube_conf& conf);
std::ostream& write_cube_conf(const cube_conf& conf, std::ostream& out);

// key (required text), mod_type (required number), pos_index (required, a
// number or a numeric text), status (required number), version (required
// text).
void read_cube_conf(const json::value& root, cube_conf& conf);

// The user's cubes by key.
struct ORVIA_SHARED_TYPE cube_list_conf : conf_utls<cube_list_conf>, conf_base {
  cube_conf::sptr_map_t cubes;

  std::string to_string() const override;
};

// " { ", then per entry in key order (", " between entries) ` "<n>" : ` with
// the running number n from 0 and the entry's text, each followed by the
// stream's line end (std::endl); then " } ". The keys themselves are not
// written: each entry carries its own.
std::ostream& write_cube_list_conf(std::ostream& out, const cube_list_conf& list);
std::ostream& write_cube_list_conf(const cube_list_conf& list, std::ostream& out);

// The root must hold an object; each member, in name order whatever its
// name, is read into a new cube_conf with its defaults and stored under its
// own key, replacing an entry of that key (the map is not emptied first).
void read_cube_list_conf(const json::value& root, cube_list_conf& list);

}  // namespace orvia
