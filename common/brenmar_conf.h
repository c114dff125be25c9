// The platform's main settings (main.json of the platform; process-context
// key "main_conf") and the folders of the platform's install tree.
#pragma once

#include <ostream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_base.h"

namespace orvia {

struct ORVIA_SHARED_TYPE brenmar_conf : conf_utls<brenmar_conf>, conf_base {
  int spare_value = 0;  // carried by copies only
  bool auto_hide = false;
  bool auto_start = false;
  bool auto_login = false;
  bool spare_flag = true;  // carried by copies only
  std::wstring appdata_home;  // root of data, logs, cache and conf folders
  std::wstring brenmar_home;  // install folder, root of the resources folders
  int pos_x = -1;
  int pos_y = -1;
  int if_remind = 1;
  int remind_typ = 0;
  int if_sound = 0;
  std::wstring sound_name;

  std::string to_string() const override;

  // Folders of the layout, normalised ('/' separators, case kept). All but
  // user_conf_path end with '/'.
  std::wstring modules_path() const;       // appdata_home/modules/
  std::wstring modules_icon_path() const;  // appdata_home/modules/icon/
  std::wstring data_path() const;          // appdata_home/data/
  std::wstring logs_path() const;          // appdata_home/logs/
  std::wstring cache_path() const;         // appdata_home/cache/
  std::wstring user_conf_path(int id) const;  // appdata_home/conf/<id>
  std::wstring conf_path() const;          // appdata_home/conf/
  std::wstring runtime_path() const;       // appdata_home/runtime/
  std::wstring resources_path() const;     // brenmar_home/resources/
  std::wstring themes_path() const;        // brenmar_home/resources/themes/
  std::wstring views_path() const;         // brenmar_home/resources/views/

  // Creates, when absent, conf, conf/1000, modules, modules/icon, data,
  // cache, logs and runtime under appdata_home, in that order. Throws
  // boost::filesystem::filesystem_error at the first failure; folders made
  // before it stay.
  void make_dirs() const;
};

// Appends the record's text to `out`.
std::ostream& write_brenmar_conf(std::ostream& out, const brenmar_conf& conf);
std::ostream& write_brenmar_conf(const brenmar_conf& conf, std::ostream& out);

// Fills `conf` from a parsed main.json: auto_hide, auto_login, auto_start
// (required numbers), then appdata_home, brenmar_home, pos_x, pos_y,
// if_remind, if_sound, remind_typ, sound_name (optional). Throws
// boost::bad_any_cast on the first missing or mistyped member.
void read_brenmar_conf(const json::value& root, brenmar_conf& conf);

}  // namespace orvia
