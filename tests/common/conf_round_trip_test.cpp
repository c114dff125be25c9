// Every record read back from the text it wrote is the record it was, with
// quotes, backslashes, control characters and Chinese text in its members.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "bus/json/json_parse.h"
#include "common/brenmar_conf.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "common/game_account.h"
#include "common/kestin_conf.h"
#include "common/run_status.h"
#include "common/system_conf.h"
#include "common/user_profile.h"

namespace orvia {
namespace {

// Mixes what JSON must escape (quote, backslash, tab, line feed) with a slash, a space and Chinese
// text. Losing or doubling one escape changes the value that comes back.
const std::wstring kHard = L"引号\"反斜杠\\C:\\路径\\ 制表\t换行\n/斜杠 end";

// Writes `record`, parses the text and reads it into a default record.
template <class T, class Reader>
T round_trip(const T& record, Reader read) {
  // Writer, parser and reader run in a row, so a failure can come from any of the three; the
  // written text is printed when the parse gives nothing.
  const std::string text = record.to_string();
  json::value root = json::json_parse(text);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns T.
  EXPECT_FALSE(root->empty()) << text;
  // Starts from the defaults, so a member that the writer or reader drops comes back as its
  // default. The tests therefore set values that differ from the defaults where a loss should be
  // seen.
  T back;
  read(root, back);
  return back;
}

TEST(conf_round_trip, brenmar_conf) {
  brenmar_conf conf;
  conf.auto_hide = true;
  conf.auto_start = true;
  conf.pos_x = 100;
  conf.pos_y = -2;
  // The default is 1, so 0 is the value that proves the member was read.
  conf.if_remind = 0;
  conf.remind_typ = 3;
  conf.if_sound = 1;
  conf.appdata_home = kHard;
  conf.brenmar_home = L"D:\\Velmora\\";
  conf.sound_name = kHard;
  const brenmar_conf back = round_trip(conf, read_brenmar_conf);
  EXPECT_EQ(back.to_string(), conf.to_string());
  // Compared directly as well, because the texts alone could agree on a loss: if the writer
  // dropped a character, both records would print the same shortened text.
  EXPECT_EQ(back.appdata_home, kHard);
  EXPECT_EQ(back.sound_name, kHard);
}

TEST(conf_round_trip, default_brenmar_conf_reads_back_as_the_default) {
  // The defaults include -1 for both positions and empty paths, so negative numbers and empty
  // texts must be readable too.
  const brenmar_conf back = round_trip(brenmar_conf(), read_brenmar_conf);
  EXPECT_EQ(back.to_string(), brenmar_conf().to_string());
}

TEST(conf_round_trip, kestin_conf) {
  kestin_conf conf;
  conf.appdata_home = kHard;
  conf.kestin_home = L"中文\\目录";
  const kestin_conf back = round_trip(conf, read_kestin_conf);
  EXPECT_EQ(back.appdata_home, conf.appdata_home);
  EXPECT_EQ(back.kestin_home, conf.kestin_home);
}

TEST(conf_round_trip, system_conf) {
  system_conf conf;
  // The default is true, so a reader that skipped this member would be noticed.
  conf.need_login = false;
  conf.sys_type = kHard;
  const system_conf back = round_trip(conf, read_system_conf);
  EXPECT_FALSE(back.need_login);
  EXPECT_EQ(back.sys_type, kHard);
}

TEST(conf_round_trip, user_profile) {
  user_profile profile;
  profile.id = 4711;
  profile.username = L"用户\"名\"";
  profile.email = kHard;
  profile.create = L"2010-03-26 14:05:09";
  profile.password = L"a\\b\"c";
  const user_profile back = round_trip(profile, read_user_profile);
  EXPECT_EQ(back.to_string(), profile.to_string());
  // A direct check next to the text comparison, since the password holds both a backslash and a
  // quote.
  EXPECT_EQ(back.password, profile.password);
}

TEST(conf_round_trip, run_status) {
  run_status status;
  status.on_line = true;
  status.release_status = 1;
  // Negative on purpose: the sign must survive the writer and the reader.
  status.cube_status = -7;
  status.run_mode = 2;
  EXPECT_EQ(round_trip(status, read_run_status).to_string(), status.to_string());
}

TEST(conf_round_trip, cube_item_without_the_members_its_reader_skips) {
  // local_icon_path and install_state stay at their defaults here. The writer puts them into the
  // text, but the reader does not take them back, so setting them would make the two texts differ.
  cube_item item;
  item.id = 12;
  item.key = L"cube.key";
  item.name = L"魔方\"一\"";
  item.desc = kHard;
  item.developer = L"dev";
  item.dll_path = L"bin\\cube.dll";
  item.version = L"1.0.0.3";
  item.pkg_url = L"http://127.0.0.1/p?a=1&b=2";
  item.icon_url = L"http://127.0.0.1/i.png";
  item.lifestatus = L"on";
  item.upgradeforced = 1;
  item.upgradeinfo = L"修复\n问题";
  const cube_item back = round_trip(item, read_cube_item);
  EXPECT_EQ(back.to_string(), item.to_string());
}

TEST(conf_round_trip, cube_conf) {
  cube_conf conf;
  conf.key = L"键\\\"";
  conf.version = L"2.0";
  conf.pos_index = 4;
  conf.mod_type = 1;
  // The default status is 1, so 0 shows that the member was really read.
  conf.status = 0;
  EXPECT_EQ(round_trip(conf, read_cube_conf).to_string(), conf.to_string());
}

TEST(conf_round_trip, game_account) {
  game_account account;
  account.isp = L"电信";
  account.game = L"农场";
  account.service = kHard;
  account.username = L"u\"1";
  account.nickname = L"小\\明";
  account.password = L"p\"w";
  EXPECT_EQ(round_trip(account, read_game_account).to_string(), account.to_string());
}

TEST(conf_round_trip, cube_list_conf_of_three_entries) {
  cube_list_conf list;
  // The keys need escaping or lie outside ASCII, and they are not in sorted order. The map sorts
  // them on both sides, so the order of insertion does not affect the comparison.
  for (const std::wstring key : {L"z\"", L"中", L"a\\b"}) {
    auto conf = boost::make_shared<cube_conf>();
    conf->key = key;
    conf->version = L"1";
    // Gives the entries different positions, 2, 1 and 3 by key length, so values swapped between
    // entries would change the text.
    conf->pos_index = static_cast<int>(key.size());
    list.cubes[key] = conf;
  }
  const cube_list_conf back = round_trip(list, read_cube_list_conf);
  EXPECT_EQ(back.cubes.size(), 3u);
  EXPECT_EQ(back.to_string(), list.to_string());
}

TEST(conf_round_trip, cube_list_conf_with_windows_line_ends) {
  // my_cubes.json as the savers write it: each entry's line ends with CR LF.
  cube_list_conf list;
  auto conf = boost::make_shared<cube_conf>();
  conf->key = L"k";
  list.cubes[L"k"] = conf;
  std::string text = list.to_string();
  // The list has one entry and so one line feed, and replacing the first one covers them all. If
  // the writer stopped ending lines, find would return npos and replace would throw.
  text.replace(text.find('\n'), 1, "\r\n");
  cube_list_conf back;
  read_cube_list_conf(json::json_parse(text), back);
  EXPECT_EQ(back.to_string(), list.to_string());
}

TEST(conf_round_trip, cube_item_list_inside_a_reply_object) {
  // The catalogue comes as the "data" member of a reply: the reader takes
  // objects only at the top level.
  cube_item_list list;
  // Out of numerical order, because the list must keep the order of its items and not sort them by
  // id.
  for (int id : {3, 1, 2}) {
    auto item = boost::make_shared<cube_item>();
    item->id = id;
    item->key = L"k" + std::to_wstring(id);
    item->name = L"名\"" + std::to_wstring(id);
    list.items.push_back(item);
  }
  json::value reply = json::json_parse("{\"result\":1,\"data\":" + list.to_string() + "}");
  cube_item_list back;
  // The array is taken out of the reply first, since the reader expects the array itself and
  // refuses the object around it.
  read_cube_item_list(boost::any_cast<json::object>(*reply).at("data"), back);
  EXPECT_EQ(back.to_string(), list.to_string());
}

}  // namespace
}  // namespace orvia
