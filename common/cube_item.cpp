/*
 * Turns catalogue cubes into text and fills them from parsed JSON, singly or as a list. The list
 * functions run the single-cube ones for each entry, and to_string collects the writer's output in
 * a string stream. The two directions do not mirror each other: the install state, as two flags,
 * and the local icon path are written but not read back.
 */
#include "common/cube_item.h"

#include <sstream>

#include <boost/make_shared.hpp>

#include "common/conf_json_text.h"

namespace orvia {

std::string cube_item::to_string() const {
  std::stringstream text;
  write_cube_item(text, *this);
  return text.str();
}

std::ostream& write_cube_item(std::ostream& out, const cube_item& item) {
  // install_state 0 gives update "0" and installed "1", and state 1 gives "1" and "1". States 2
  // and 3 both give "0" and "0", so the text cannot tell a cube that is not installed from one not
  // compared yet.
  return conf_text_writer(out)
      .number("id", item.id)
      .text("key", item.key)
      .text("name", item.name)
      .text("pkg_url", item.pkg_url)
      .text("version", item.version)
      .text("desc", item.desc)
      .text("developer", item.developer)
      .text("dll_path", item.dll_path)
      .text("local_icon_path", item.local_icon_path)
      .text("icon_url", item.icon_url)
      .text("lifestatus", item.lifestatus)
      .number("upgradeforced", item.upgradeforced)
      .text("upgradeinfo", item.upgradeinfo)
      .text("update", item.needs_update() ? L"1" : L"0")
      .text("installed", item.installed() ? L"1" : L"0")
      .end();
}

std::ostream& write_cube_item(const cube_item& item, std::ostream& out) { return write_cube_item(out, item); }

void read_cube_item(const json::value& root, cube_item& item) {
  conf_text_reader in(root);
  in.number_or_text("id", item.id, in.required);
  in.text("name", item.name, in.required);
  in.text("key", item.key, in.required);
  in.text("version", item.version, in.optional);
  in.text("pkg_url", item.pkg_url, in.optional);
  in.text("desc", item.desc, in.optional);
  in.text("developer", item.developer, in.optional);
  in.text("dll_path", item.dll_path, in.optional);
  in.text("icon_url", item.icon_url, in.optional);
  in.text("lifestatus", item.lifestatus, in.optional);
  in.number_or_text("upgradeforced", item.upgradeforced, in.required);
  in.text("upgradeinfo", item.upgradeinfo, in.optional);
}

std::string cube_item_list::to_string() const {
  std::stringstream text;
  write_cube_item_list(text, *this);
  return text.str();
}

std::ostream& write_cube_item_list(std::ostream& out, const cube_item_list& list) {
  out << " [ ";
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    // The separator goes in front of each entry but the first, so an empty list gives " [  ] ".
    if (i > 0) out << ", ";
    write_cube_item(out, *list.items[i]);
  }
  return out << " ] ";
}

std::ostream& write_cube_item_list(const cube_item_list& list, std::ostream& out) {
  return write_cube_item_list(out, list);
}

void read_cube_item_list(const json::value& root, cube_item_list& list) {
  for (const json::value& element : array_of(root)) {
    auto item = boost::make_shared<cube_item>();
    read_cube_item(element, *item);
    // Appended only once its read has returned: an element whose read throws is not added, while
    // those before it stay in the list.
    list.items.push_back(item);
  }
}

}  // namespace orvia
