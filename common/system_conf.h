// Edition and login requirement of the platform (system_conf.json).
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/brenmar_conf.h"
#include "common/conf_base.h"

namespace orvia {

// Its companion type names are those of brenmar_conf, as designed.
struct ORVIA_SHARED_TYPE system_conf : conf_utls<brenmar_conf>, conf_base {
  bool need_login = true;
  std::wstring sys_type = L"velmora";  // edition word: "velmora" or "drassel"

  std::string to_string() const override;
};

std::ostream& write_system_conf(std::ostream& out, const system_conf& conf);
std::ostream& write_system_conf(const system_conf& conf, std::ostream& out);

// need_login (optional number, nonzero is true), sys_type (optional text).
void read_system_conf(const json::value& root, system_conf& conf);

}  // namespace orvia
