// The assistant's main settings (main.json of the assistant; process-context
// key "main_conf" of the assistant) and the folders of its install tree.
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE kestin_conf : conf_utls<kestin_conf>, conf_base {
  std::wstring appdata_home;  // root of data, logs, cache and conf folders
  std::wstring kestin_home;   // home of the assistant, root of its resources

  std::string to_string() const override;

  // Folders of the layout, normalised ('/' separators, case kept). All but
  // user_conf_path end with '/'.
  std::wstring data_path() const;             // appdata_home/data/
  std::wstring logs_path() const;             // appdata_home/logs/
  std::wstring cache_path() const;            // appdata_home/cache/
  std::wstring user_conf_path(int id) const;  // appdata_home/conf/<id>
  std::wstring conf_path() const;             // appdata_home/conf/
  std::wstring runtime_path() const;          // appdata_home/runtime/
  std::wstring resources_path() const;        // kestin_home/resources/
  std::wstring themes_path() const;           // kestin_home/resources/themes/
  std::wstring views_path() const;            // kestin_home/resources/views/

  // Creates, when absent, conf, conf/1000, data, cache, logs and runtime
  // under appdata_home, in that order. Throws
  // boost::filesystem::filesystem_error at the first failure; folders made
  // before it stay.
  void make_dirs() const;
};

std::ostream& write_kestin_conf(std::ostream& out, const kestin_conf& conf);
std::ostream& write_kestin_conf(const kestin_conf& conf, std::ostream& out);

// appdata_home, kestin_home: both optional texts.
void read_kestin_conf(const json::value& root, kestin_conf& conf);

}  // namespace orvia
