/*
 * Turns one cube record, or a whole list of them, into JSON text and back. The list functions wrap
 * the single-record ones, adding an outer object with one member per cube. The outer names are
 * just running numbers, and reading files each cube under its own key instead.
 */
#include "common/cube_conf.h"

#include <sstream>

#include <boost/make_shared.hpp>

#include "common/conf_json_text.h"

namespace orvia {

std::string cube_conf::to_string() const {
  std::stringstream text;
  write_cube_conf(text, *this);
  return text.str();
}

std::ostream& write_cube_conf(std::ostream& out, const cube_conf& conf) {
  return conf_text_writer(out)
      .text("key", conf.key)
      .number("mod_type", conf.mod_type)
      .number("pos_index", conf.pos_index)
      .number("status", conf.status)
      .text("version", conf.version)
      .end();
}

std::ostream& write_cube_conf(const cube_conf& conf, std::ostream& out) { return write_cube_conf(out, conf); }

void read_cube_conf(const json::value& root, cube_conf& conf) {
  conf_text_reader in(root);
  in.text("key", conf.key, in.required);
  in.number("mod_type", conf.mod_type, in.required);
  // Takes 3 and "3" alike, though the writer puts out a plain number.
  in.number_or_text("pos_index", conf.pos_index, in.required);
  in.number("status", conf.status, in.required);
  in.text("version", conf.version, in.required);
}

std::string cube_list_conf::to_string() const {
  std::stringstream text;
  write_cube_list_conf(text, *this);
  return text.str();
}

std::ostream& write_cube_list_conf(std::ostream& out, const cube_list_conf& list) {
  out << " { ";
  int number = 0;
  for (const auto& entry : list.cubes) {
    if (number > 0) out << ", ";
    // The number counts from 0 in the list's iteration order, so a cube's outer name can change
    // between writes.
    out << " \"" << number++ << "\" : ";
    write_cube_conf(out, *entry.second) << std::endl;
  }
  return out << " } ";
}

std::ostream& write_cube_list_conf(const cube_list_conf& list, std::ostream& out) {
  return write_cube_list_conf(out, list);
}

void read_cube_list_conf(const json::value& root, cube_list_conf& list) {
  for (const auto& member : object_of(root)) {
    auto conf = boost::make_shared<cube_conf>();
    read_cube_conf(member.second, *conf);
    // Reached only once the record is fully read. Entries already in the list stay unless a cube
    // with the same key replaces them, and a later failure keeps those added before it.
    list.cubes[conf->key] = conf;
  }
}

}  // namespace orvia
