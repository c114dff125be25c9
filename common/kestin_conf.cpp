/*
 * Holds the assistant's two home folders, derives the folders of its layout from them and creates
 * those under appdata_home. The getters join home and sub-path afresh on each call, so a home that
 * is read or assigned later takes effect at once.
 */
#include "common/kestin_conf.h"

#include <sstream>

#include "common/conf_json_text.h"
#include "common/install_folders.h"

namespace orvia {

std::string kestin_conf::to_string() const {
  std::stringstream text;
  write_kestin_conf(text, *this);
  return text.str();
}

std::wstring kestin_conf::data_path() const { return folder_under(appdata_home, sub_path::data); }
std::wstring kestin_conf::logs_path() const { return folder_under(appdata_home, sub_path::logs); }
std::wstring kestin_conf::cache_path() const { return folder_under(appdata_home, sub_path::cache); }
// With appdata_home "/srv/a" and id 7, the joined "/srv/a\conf\7" becomes "/srv/a/conf/7"; the id
// comes last, so no '/' closes the path.
std::wstring kestin_conf::user_conf_path(int id) const {
  return folder_under(appdata_home, sub_path::conf + std::to_wstring(id));
}
std::wstring kestin_conf::conf_path() const { return folder_under(appdata_home, sub_path::conf); }
std::wstring kestin_conf::runtime_path() const { return folder_under(appdata_home, sub_path::runtime); }
std::wstring kestin_conf::resources_path() const { return folder_under(kestin_home, sub_path::resources); }
std::wstring kestin_conf::themes_path() const { return folder_under(kestin_home, sub_path::themes); }
std::wstring kestin_conf::views_path() const { return folder_under(kestin_home, sub_path::views); }

// Needs appdata_home filled in first: an empty one leaves the sub-paths alone, such as "/conf/".
// The folders under kestin_home are not created here.
void kestin_conf::make_dirs() const {
  make_folder(conf_path());
  make_folder(user_conf_path(anonymous_user_id));
  make_folder(data_path());
  make_folder(cache_path());
  make_folder(logs_path());
  make_folder(runtime_path());
}

std::ostream& write_kestin_conf(std::ostream& out, const kestin_conf& conf) {
  return conf_text_writer(out).text("appdata_home", conf.appdata_home).text("kestin_home", conf.kestin_home).end();
}

std::ostream& write_kestin_conf(const kestin_conf& conf, std::ostream& out) { return write_kestin_conf(out, conf); }

void read_kestin_conf(const json::value& root, kestin_conf& conf) {
  conf_text_reader in(root);
  in.text("appdata_home", conf.appdata_home, in.optional);
  in.text("kestin_home", conf.kestin_home, in.optional);
}

}  // namespace orvia
