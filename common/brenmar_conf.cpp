/*
 * Derives the install tree's folders from the two home paths and converts the settings record to
 * and from its JSON text. Each folder is computed from the current home on every call, so a
 * changed home takes effect at once, but make_dirs must then run again to create the new folders.
 * The writer and the reader name their members separately, so a new setting has to be added to
 * both under the same key.
 */
#include "common/brenmar_conf.h"

#include <sstream>

#include "common/conf_json_text.h"
#include "common/install_folders.h"

namespace orvia {

std::string brenmar_conf::to_string() const {
  std::stringstream text;
  write_brenmar_conf(text, *this);
  return text.str();
}

std::wstring brenmar_conf::modules_path() const { return folder_under(appdata_home, sub_path::modules); }
std::wstring brenmar_conf::modules_icon_path() const { return folder_under(appdata_home, sub_path::modules_icon); }
std::wstring brenmar_conf::data_path() const { return folder_under(appdata_home, sub_path::data); }
std::wstring brenmar_conf::logs_path() const { return folder_under(appdata_home, sub_path::logs); }
std::wstring brenmar_conf::cache_path() const { return folder_under(appdata_home, sub_path::cache); }
// The id is joined straight to sub_path::conf without a separator, so the constant has to supply
// the one in "conf/1000".
std::wstring brenmar_conf::user_conf_path(int id) const {
  return folder_under(appdata_home, sub_path::conf + std::to_wstring(id));
}
std::wstring brenmar_conf::conf_path() const { return folder_under(appdata_home, sub_path::conf); }
std::wstring brenmar_conf::runtime_path() const { return folder_under(appdata_home, sub_path::runtime); }
std::wstring brenmar_conf::resources_path() const { return folder_under(brenmar_home, sub_path::resources); }
std::wstring brenmar_conf::themes_path() const { return folder_under(brenmar_home, sub_path::themes); }
std::wstring brenmar_conf::views_path() const { return folder_under(brenmar_home, sub_path::views); }

// Parents come before their children: conf before the anonymous user's folder, modules before its
// icon folder. Folders under brenmar_home are not created here.
void brenmar_conf::make_dirs() const {
  make_folder(conf_path());
  make_folder(user_conf_path(anonymous_user_id));
  make_folder(modules_path());
  make_folder(modules_icon_path());
  make_folder(data_path());
  make_folder(cache_path());
  make_folder(logs_path());
  make_folder(runtime_path());
}

// spare_value and spare_flag are left out here and in read_brenmar_conf, so they do not survive a
// trip through the text.
std::ostream& write_brenmar_conf(std::ostream& out, const brenmar_conf& conf) {
  return conf_text_writer(out)
      .flag("auto_hide", conf.auto_hide)
      .flag("auto_login", conf.auto_login)
      .flag("auto_start", conf.auto_start)
      .number("pos_x", conf.pos_x)
      .number("pos_y", conf.pos_y)
      .number("remind_typ", conf.remind_typ)
      .number("if_remind", conf.if_remind)
      .number("if_sound", conf.if_sound)
      .text("appdata_home", conf.appdata_home)
      .text("sound_name", conf.sound_name)
      .text("brenmar_home", conf.brenmar_home)
      .end();
}

// Same text with the arguments swapped; the call inside picks the stream-first overload, so it
// does not recurse.
std::ostream& write_brenmar_conf(const brenmar_conf& conf, std::ostream& out) { return write_brenmar_conf(out, conf); }

// Members are read straight into conf with no rollback, so after an exception it may hold a mix of
// new and earlier values. A caller that needs all or nothing should read into a copy.
void read_brenmar_conf(const json::value& root, brenmar_conf& conf) {
  conf_text_reader in(root);
  in.flag("auto_hide", conf.auto_hide, in.required);
  in.flag("auto_login", conf.auto_login, in.required);
  in.flag("auto_start", conf.auto_start, in.required);
  in.text("appdata_home", conf.appdata_home, in.optional);
  in.text("brenmar_home", conf.brenmar_home, in.optional);
  in.number("pos_x", conf.pos_x, in.optional);
  in.number("pos_y", conf.pos_y, in.optional);
  in.number("if_remind", conf.if_remind, in.optional);
  in.number("if_sound", conf.if_sound, in.optional);
  in.number("remind_typ", conf.remind_typ, in.optional);
  in.text("sound_name", conf.sound_name, in.optional);
}

}  // namespace orvia
