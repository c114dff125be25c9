// A cube as the cloud catalogue lists it, and a list of them.
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE cube_item : conf_utls<cube_item>, conf_base {
  int id = 0;
  std::wstring key;
  std::wstring name;
  std::wstring desc;
  std::wstring developer;
  std::wstring dll_path;
  std::wstring version;
  std::wstring pkg_url;
  std::wstring icon_url;
  std::wstring local_icon_path;
  std::wstring lifestatus;
  int upgradeforced = 0;
  std::wstring upgradeinfo;
  // Set by comparing the installed cubes with the catalogue: 0 installed and
  // current, 1 installed and older, 2 not installed, 3 not compared yet.
  int install_state = 3;

  std::string to_string() const override;

  bool installed() const { return install_state == 0 || install_state == 1; }
  bool needs_update() const { return install_state == 1; }
};

// The text carries install_state as two texts "1" or "0": "update" and
// "installed".
std::ostream& write_cube_item(std::ostream& out, const cube_item& item);
std::ostream& write_cube_item(const cube_item& item, std::ostream& out);

// id (required, a number or a numeric text), name, key (required texts),
// version, pkg_url, desc, developer, dll_path, icon_url, lifestatus (optional
// texts), upgradeforced (required, a number or a numeric text), upgradeinfo
// (optional text). local_icon_path and install_state are left as they are.
void read_cube_item(const json::value& root, cube_item& item);

// A list of catalogue entries in the order given.
struct ORVIA_SHARED_TYPE cube_item_list : conf_utls<cube_item_list>, conf_base {
  cube_item::sptr_vector_t items;

  std::string to_string() const override;
};

// " [ ", the entries' texts separated by ", ", " ] ".
std::ostream& write_cube_item_list(std::ostream& out, const cube_item_list& list);
std::ostream& write_cube_item_list(const cube_item_list& list, std::ostream& out);

// The root must hold an array; each element is read into a new cube_item
// with its defaults and appended (the list is not emptied first).
void read_cube_item_list(const json::value& root, cube_item_list& list);

}  // namespace orvia
