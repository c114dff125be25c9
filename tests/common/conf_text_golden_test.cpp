// The exact text every record writes: other programs of the system read it.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sstream>
#include <string>
#include <vector>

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

// The spacing is part of the compared text: two spaces after the opening brace, a space before the
// comma that follows a text but none after a number. The order of members counts as well, with
// remind_typ before if_remind. Changing the writer's layout therefore fails here even if the JSON
// keeps its meaning.
TEST(conf_text, default_brenmar_conf_writes_the_designed_line) {
  EXPECT_EQ(brenmar_conf().to_string(),
            "{  \"auto_hide\" : 0, \"auto_login\" : 0, \"auto_start\" : 0, \"pos_x\" : -1, \"pos_y\" : -1, "
            "\"remind_typ\" : 0, \"if_remind\" : 1, \"if_sound\" : 0, \"appdata_home\" : \"\" , "
            "\"sound_name\" : \"\" , \"brenmar_home\" : \"\"  }");
}

// mod_type and status are left at their defaults, which appear as 0 and 1 in the expected text.
cube_conf make_cube_conf(const std::wstring& key, int pos_index) {
  cube_conf conf;
  conf.key = key;
  conf.version = L"1.0";
  conf.pos_index = pos_index;
  return conf;
}

// Sets just enough to tell items apart. install_state is not written under its own name, but
// decides the "update" and "installed" members at the end of the text.
cube_item make_cube_item(int install_state) {
  cube_item item;
  item.id = 7;
  item.key = L"calc";
  item.name = L"计算器";
  item.install_state = install_state;
  return item;
}

// Both sides are finished strings, so one loop can compare records of unrelated types.
struct golden_case {
  const char* name;
  std::string text;
  std::string expected;
};

std::vector<golden_case> golden_cases() {
  brenmar_conf brenmar;
  brenmar.auto_hide = brenmar.auto_login = brenmar.auto_start = true;
  brenmar.pos_x = 12;
  brenmar.pos_y = -300;
  brenmar.remind_typ = 2;
  brenmar.if_remind = 0;
  brenmar.if_sound = 1;
  // Each backslash of the value is doubled in the written text, so the value C:\ProgramData
  // appears there as C:\\ProgramData.
  brenmar.appdata_home = L"C:\\ProgramData\\Velmora";
  brenmar.sound_name = L"ding.wav";
  brenmar.brenmar_home = L"D:\\Velmora\\";

  kestin_conf kestin;
  kestin.appdata_home = L"C:\\D";
  kestin.kestin_home = L"/opt/kestin";

  system_conf drassel;
  drassel.need_login = false;
  drassel.sys_type = L"drassel";

  user_profile profile;
  profile.id = 1000;
  profile.username = L"王小明";
  profile.email = L"w@x.cn";
  profile.create = L"2010-03-26 14:05:09";
  profile.password = L"c2VjcmV0";

  run_status status;
  status.on_line = true;
  status.release_status = 2;
  status.cube_status = 5;
  status.run_mode = -1;

  game_account account;
  account.isp = L"电信";
  account.game = L"farm";
  account.service = L"s1";
  account.username = L"u";
  account.nickname = L"nick";
  account.password = L"pw";

  cube_list_conf list;
  // Inserted as b, a, c to show that the text follows key order. The position comes from the
  // letter: a gives 0, b gives 1 and c gives 2.
  for (const auto* key : {L"b", L"a", L"c"})
    list.cubes[key] = boost::make_shared<cube_conf>(make_cube_conf(key, key[0] - L'a'));
  // The list's expected text is put together from the texts of its entries, so that row checks
  // just the frame: the numbering from 0, the line feed after each entry and the comma that opens
  // the next line. The layout of an entry has its own row.
  const std::string a = make_cube_conf(L"a", 0).to_string();
  const std::string b = make_cube_conf(L"b", 1).to_string();
  const std::string c = make_cube_conf(L"c", 2).to_string();

  cube_item_list items;
  items.items.push_back(boost::make_shared<cube_item>(make_cube_item(0)));
  // Two items with different states, so that the row would also notice a changed order.
  items.items.push_back(boost::make_shared<cube_item>(make_cube_item(2)));

  // Rows for default records pin the defaults themselves, such as need_login 1 and sys_type
  // "velmora". The rows for empty lists pin the spaces that remain between the brackets.
  return {
      {"brenmar_conf with every member set", brenmar.to_string(),
       "{  \"auto_hide\" : 1, \"auto_login\" : 1, \"auto_start\" : 1, \"pos_x\" : 12, \"pos_y\" : -300, "
       "\"remind_typ\" : 2, \"if_remind\" : 0, \"if_sound\" : 1, "
       "\"appdata_home\" : \"C:\\\\ProgramData\\\\Velmora\" , \"sound_name\" : \"ding.wav\" , "
       "\"brenmar_home\" : \"D:\\\\Velmora\\\\\"  }"},
      {"default kestin_conf", kestin_conf().to_string(), "{  \"appdata_home\" : \"\" , \"kestin_home\" : \"\"  }"},
      {"kestin_conf", kestin.to_string(),
       "{  \"appdata_home\" : \"C:\\\\D\" , \"kestin_home\" : \"/opt/kestin\"  }"},
      {"default system_conf", system_conf().to_string(), "{  \"need_login\" : 1, \"sys_type\" : \"velmora\"  }"},
      {"system_conf", drassel.to_string(), "{  \"need_login\" : 0, \"sys_type\" : \"drassel\"  }"},
      {"user_profile", profile.to_string(),
       "{  \"id\" : 1000, \"username\" : \"\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E\" , \"email\" : \"w@x.cn\" , "
       "\"create\" : \"2010-03-26 14:05:09\" , \"password\" : \"c2VjcmV0\"  }"},
      {"default run_status", run_status().to_string(),
       "{  \"on_line\" : 0, \"release_status\" : 0, \"cube_status\" : 0, \"run_mode\" : 0 }"},
      {"run_status", status.to_string(),
       "{  \"on_line\" : 1, \"release_status\" : 2, \"cube_status\" : 5, \"run_mode\" : -1 }"},
      {"default cube_item", cube_item().to_string(),
       "{  \"id\" : 0, \"key\" : \"\" , \"name\" : \"\" , \"pkg_url\" : \"\" , \"version\" : \"\" , \"desc\" : \"\" , "
       "\"developer\" : \"\" , \"dll_path\" : \"\" , \"local_icon_path\" : \"\" , \"icon_url\" : \"\" , "
       "\"lifestatus\" : \"\" , \"upgradeforced\" : 0, \"upgradeinfo\" : \"\" , \"update\" : \"0\" , "
       "\"installed\" : \"0\"  }"},
      {"cube_conf", make_cube_conf(L"k1", 2).to_string(),
       "{  \"key\" : \"k1\" , \"mod_type\" : 0, \"pos_index\" : 2, \"status\" : 1, \"version\" : \"1.0\"  }"},
      {"game_account", account.to_string(),
       "{  \"isp\" : \"\xE7\x94\xB5\xE4\xBF\xA1\" , \"game\" : \"farm\" , \"service\" : \"s1\" , \"username\" : \"u\" , "
       "\"nickname\" : \"nick\" , \"password\" : \"pw\"  }"},
      {"cube list of three in key order", list.to_string(),
       " {  \"0\" : " + a + "\n,  \"1\" : " + b + "\n,  \"2\" : " + c + "\n } "},
      {"empty cube list", cube_list_conf().to_string(), " {  } "},
      {"cube item list", items.to_string(),
       " [ " + make_cube_item(0).to_string() + ", " + make_cube_item(2).to_string() + " ] "},
      {"empty cube item list", cube_item_list().to_string(), " [  ] "},
  };
}

TEST(conf_text, every_record_writes_its_golden_text) {
  // EXPECT lets the loop go on after a mismatch, so one run names every record whose text has
  // changed.
  for (const auto& c : golden_cases()) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(conf_text, install_state_written_as_update_and_installed) {
  const struct {
    int install_state;
    const char* tail;
  } cases[] = {
      {0, "\"update\" : \"0\" , \"installed\" : \"1\"  }"},
      {1, "\"update\" : \"1\" , \"installed\" : \"1\"  }"},
      {2, "\"update\" : \"0\" , \"installed\" : \"0\"  }"},
      {3, "\"update\" : \"0\" , \"installed\" : \"0\"  }"},
  };
  // "update" is 1 for state 1 alone, and "installed" is 1 for states 0 and 1. States 2 and 3 write
  // the same tail, so the state cannot be recovered from the text.
  for (const auto& c : cases) {
    const std::string text = make_cube_item(c.install_state).to_string();
    const std::string tail = c.tail;
    // Fatal because the subtraction below is unsigned: with a text shorter than the tail it would
    // wrap round and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.install_state;
  }
}

TEST(conf_text, both_writer_forms_append_the_same_text) {
  user_profile profile;
  profile.id = 5;
  std::ostringstream first, second;
  // The leading "x" shows that the writers add to what the stream holds instead of replacing it.
  first << "x";
  second << "x";
  write_user_profile(first, profile);
  // The same writer with its arguments the other way round. Both forms must stay equal, so a
  // change to the format has to reach both.
  write_user_profile(profile, second);
  EXPECT_EQ(first.str(), "x" + profile.to_string());
  EXPECT_EQ(second.str(), first.str());
}

TEST(conf_text, quote_in_user_name_written_escaped) {
  // Written as it is, a quote would make current_user.json unreadable.
  user_profile profile;
  profile.id = 1;
  profile.username = L"a\"b\\c\n\x01";
  EXPECT_EQ(profile.to_string(),
            "{  \"id\" : 1, \"username\" : \"a\\\"b\\\\c\\n\\u0001\" , \"email\" : \"\" , \"create\" : \"\" , "
            "\"password\" : \"\"  }");
}

TEST(conf_text, backslash_in_dll_path_escaped_so_the_text_reads_back) {
  cube_item item;
  item.dll_path = L"C:\\ProgramData\\x.dll";
  // Searches for the whole member with its closing quote and the space behind it, so a path cut
  // short would not match. The other members are left out of this check.
  EXPECT_NE(item.to_string().find("\"dll_path\" : \"C:\\\\ProgramData\\\\x.dll\" "), std::string::npos);
}

TEST(conf_text, log_text_of_records_with_a_password_leaves_it_empty) {
  user_profile profile;
  profile.id = 3;
  profile.username = L"u";
  // The quote inside makes the test stricter: hiding the password by cutting the finished text at
  // the next quote would leave its end behind.
  profile.password = L"secret-\"x";
  // The expected log text is that of a copy with an empty password, so the other members must
  // appear unchanged and the key itself stays in place.
  user_profile shown = profile;
  shown.password.clear();
  EXPECT_EQ(to_log_string(profile), shown.to_string());
  EXPECT_EQ(to_log_string(profile).find("secret"), std::string::npos);
  // Making the log text must not clear the password in the caller's record.
  EXPECT_EQ(profile.password, L"secret-\"x");

  game_account account;
  account.username = L"u";
  account.password = L"secret";
  EXPECT_EQ(to_log_string(account).find("secret"), std::string::npos);
  // The password is the last member, so the pattern runs to the closing brace. It shows that the
  // member is written empty and not left out.
  EXPECT_NE(to_log_string(account).find("\"password\" : \"\"  }"), std::string::npos);
}

}  // namespace
}  // namespace orvia
