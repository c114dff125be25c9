/*
 * Writes a system_conf as two named fields and reads them back from a parsed JSON value;
 * to_string() and both writer overloads end in the same function, so the format is set in one
 * place.
 */
#include "common/system_conf.h"

#include <sstream>

#include "common/conf_json_text.h"

namespace orvia {

std::string system_conf::to_string() const {
  std::stringstream text;
  write_system_conf(text, *this);
  return text.str();
}

std::ostream& write_system_conf(std::ostream& out, const system_conf& conf) {
  return conf_text_writer(out).flag("need_login", conf.need_login).text("sys_type", conf.sys_type).end();
}

std::ostream& write_system_conf(const system_conf& conf, std::ostream& out) { return write_system_conf(out, conf); }

// The keys must stay equal to those write_system_conf() emits.
void read_system_conf(const json::value& root, system_conf& conf) {
  conf_text_reader in(root);
  in.flag("need_login", conf.need_login, in.optional);
  in.text("sys_type", conf.sys_type, in.optional);
}

}  // namespace orvia
