// What the readers do with text they cannot take: the exception they throw
// and the members they assigned before it.
#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/lexical_cast.hpp>
#include <functional>
#include <string>
#include <vector>

#include "bus/json/json_parse.h"
#include "common/brenmar_conf.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "common/game_account.h"
#include "common/kestin_conf.h"
#include "common/user_profile.h"

namespace orvia {
namespace {

// What one read did, as plain text, so that readers of different record types can share one table.
// A reader that succeeds leaves thrown as "none" and said empty; one that fails still has its
// half-filled record in the second member.
struct outcome {
  std::string thrown;  // "none", "bad_any_cast" or "bad_lexical_cast"
  std::string record;  // the record's text after the read
  std::string said;    // the exception's what()
};

// Reads `text` into a default record of T and reports what happened.
template <class T>
std::function<outcome(const std::string&)> into(void (*reader)(const json::value&, T&)) {
  // The reader is captured by value as a function pointer, and the record type disappears behind
  // std::function. That is what lets rows for brenmar_conf, cube_item and the others stand in the
  // same vector.
  return [reader](const std::string& text) {
    // Declared outside the try block, because the members assigned before a throw must still be
    // readable after the catch.
    T record;
    outcome result{"none", "", ""};
    try {
      reader(json::json_parse(text), record);
    } catch (const boost::bad_lexical_cast& e) {
      // The two exception types are siblings, neither derived from the other, so the order of the
      // handlers does not matter. Another exception type is not caught here and fails the test
      // that made the call.
      result.thrown = "bad_lexical_cast";
      // what() points into the exception object, so the text is copied before the handler ends.
      result.said = e.what();
    } catch (const boost::bad_any_cast& e) {
      result.thrown = "bad_any_cast";
      result.said = e.what();
    }
    // Runs after success and failure alike, which is how partly read records get into the
    // comparison.
    result.record = record.to_string();
    return result;
  };
}

// The text of a default record of T after `change`.
template <class T>
std::string changed(const std::function<void(T&)>& change) {
  // Expected records start from the defaults too, so a row states just the members that the reader
  // must have changed.
  T record;
  change(record);
  return record.to_string();
}

// One row of the table: the text goes through read, then the kind of exception and the record's
// text are compared. Both are compared even when the read is expected to fail.
struct failure_case {
  const char* name;
  std::function<outcome(const std::string&)> read;
  std::string text;
  std::string thrown;
  std::string record_after;
};

// Expected wherever the very first step fails: a root that is no object, empty text, or a bad or
// absent auto_hide, which is the first member read.
const std::string kDefaultBrenmar = brenmar_conf().to_string();

std::vector<failure_case> failure_cases() {
  // The record type is deduced from the reader's second parameter, so it need not be named here.
  auto brenmar = into(read_brenmar_conf);
  auto item = into(read_cube_item);
  auto profile = into(read_user_profile);
  auto conf = into(read_cube_conf);
  auto account = into(read_game_account);
  // The three required flags, valid, so that a row can get past them and fail at an optional
  // member. auto_login is 0, which is why the expected records set just the other two.
  const std::string flags = "\"auto_hide\":1,\"auto_login\":0,\"auto_start\":1";
  // The expected records fix the order in which members are read. In the null row auto_hide is 1
  // and gets assigned, auto_login is null and throws, and auto_start is not reached although the
  // text holds a 1 for it.
  return {
      {"root not an object", brenmar, "[1]", "bad_any_cast", kDefaultBrenmar},
      {"empty text", brenmar, "", "bad_any_cast", kDefaultBrenmar},
      {"bool where a number is read", brenmar, "{\"auto_hide\":true,\"auto_login\":0,\"auto_start\":0}",
       "bad_any_cast", kDefaultBrenmar},
      {"missing required key", brenmar, "{\"auto_login\":1,\"auto_start\":1}", "bad_any_cast", kDefaultBrenmar},
      {"null in a required member", brenmar, "{\"auto_hide\":1,\"auto_login\":null,\"auto_start\":1}",
       "bad_any_cast", changed<brenmar_conf>([](brenmar_conf& c) { c.auto_hide = true; })},
      {"missing optional key keeps the default", brenmar, "{" + flags + ",\"pos_y\":5}", "none",
       changed<brenmar_conf>([](brenmar_conf& c) {
         c.auto_hide = c.auto_start = true;
         // pos_x is absent from the text and keeps its default -1, so an absent optional key is no
         // failure, unlike a null in one.
         c.pos_y = 5;
       })},
      {"text where a number is read", brenmar,
       "{" + flags + ",\"appdata_home\":\"A\",\"brenmar_home\":\"B\",\"pos_x\":3,\"pos_y\":\"12\",\"if_sound\":1}",
       "bad_any_cast", changed<brenmar_conf>([](brenmar_conf& c) {
         c.auto_hide = c.auto_start = true;
         c.appdata_home = L"A";
         c.brenmar_home = L"B";
         // pos_x is the last member assigned: pos_y holds the text "12" and throws, so pos_y stays
         // at -1 and the 1 given for if_sound is not taken.
         c.pos_x = 3;
       })},
      {"null in an optional member", brenmar, "{" + flags + ",\"sound_name\":null}", "bad_any_cast",
       changed<brenmar_conf>([](brenmar_conf& c) { c.auto_hide = c.auto_start = true; })},
      {"integer beyond 32 bits fails its member only", brenmar, "{" + flags + ",\"pos_x\":4294967296}",
       "bad_any_cast", changed<brenmar_conf>([](brenmar_conf& c) { c.auto_hide = c.auto_start = true; })},
      {"numeric text read as a number", item, "{\"id\":\"12\",\"name\":\"n\",\"key\":\"k\",\"upgradeforced\":\"-1\"}",
       "none", changed<cube_item>([](cube_item& i) {
         // This reader accepts decimal text for its numbers, so "12" becomes 12 and "-1" becomes
         // -1. The pos_y row above shows that brenmar_conf refuses the same kind of text.
         i.id = 12;
         i.name = L"n";
         i.key = L"k";
         i.upgradeforced = -1;
       })},
      {"numeric text with a plus sign", item, "{\"id\":\"+12\",\"name\":\"n\",\"key\":\"k\",\"upgradeforced\":0}",
       "none", changed<cube_item>([](cube_item& i) {
         // A leading plus is accepted, while the next rows refuse a trailing letter, an empty text
         // and a leading space. Text that is no 32-bit number throws bad_lexical_cast; a value of
         // the wrong JSON type throws bad_any_cast.
         i.id = 12;
         i.name = L"n";
         i.key = L"k";
       })},
      {"numeric text 12a", item, "{\"id\":\"12a\"}", "bad_lexical_cast", cube_item().to_string()},
      {"empty numeric text", item, "{\"id\":\"\"}", "bad_lexical_cast", cube_item().to_string()},
      {"numeric text with a space", item, "{\"id\":\" 12\"}", "bad_lexical_cast", cube_item().to_string()},
      {"numeric text beyond 32 bits", item, "{\"id\":\"4294967296\"}", "bad_lexical_cast", cube_item().to_string()},
      {"double where a number or text is read", item, "{\"id\":1.5}", "bad_any_cast", cube_item().to_string()},
      {"number where a text is read", item, "{\"id\":4,\"name\":5,\"key\":\"k\"}", "bad_any_cast",
       changed<cube_item>([](cube_item& i) { i.id = 4; })},
      {"missing required number at the end", item,
       "{\"id\":4,\"name\":\"n\",\"key\":\"k\",\"version\":\"1\",\"upgradeinfo\":\"x\"}", "bad_any_cast",
       changed<cube_item>([](cube_item& i) {
         i.id = 4;
         i.name = L"n";
         i.key = L"k";
         // upgradeinfo is in the text but not in the expected record: the absent upgradeforced
         // throws before it is taken over.
         i.version = L"1";
       })},
      {"optional numeric text 12a", profile, "{\"id\":\"12a\",\"username\":\"u\"}", "bad_lexical_cast",
       user_profile().to_string()},
      {"optional id absent", profile, "{\"username\":\"u\"}", "none",
       changed<user_profile>([](user_profile& p) { p.username = L"u"; })},
      {"cube_conf status as text", conf,
       "{\"key\":\"k\",\"mod_type\":1,\"pos_index\":\"3\",\"status\":\"1\",\"version\":\"v\"}", "bad_any_cast",
       changed<cube_conf>([](cube_conf& c) {
         c.key = L"k";
         c.mod_type = 1;
         // pos_index accepts the text "3", but status must be a real integer, so its "1" throws.
         // The version given in the text is therefore missing from the expected record.
         c.pos_index = 3;
       })},
      {"game_account without password", account,
       "{\"isp\":\"i\",\"game\":\"g\",\"service\":\"s\",\"username\":\"u\",\"nickname\":\"n\"}", "bad_any_cast",
       changed<game_account>([](game_account& a) {
         a.isp = L"i";
         a.game = L"g";
         a.service = L"s";
         a.username = L"u";
         // The five members before the password are kept, so a caller that catches the exception
         // holds an account with an empty password.
         a.nickname = L"n";
       })},
  };
}

TEST(conf_reader, failure_table) {
  for (const auto& c : failure_cases()) {
    // The message in said is not compared here; the next table checks it.
    const outcome result = c.read(c.text);
    EXPECT_EQ(result.thrown, c.thrown) << c.name;
    EXPECT_EQ(result.record, c.record_after) << c.name;
  }
}

// Here just the message counts. The kind of exception is left to the failure table.
struct failure_text_case {
  const char* name;
  std::function<outcome(const std::string&)> read;
  std::string text;
  std::string said;
};

TEST(conf_reader, a_failure_names_the_member_and_the_type_it_must_have) {
  auto brenmar = into(read_brenmar_conf);
  auto kestin = into(read_kestin_conf);
  auto item = into(read_cube_item);
  auto profile = into(read_user_profile);
  auto list = into(read_cube_list_conf);
  const std::string flags = "\"auto_hide\":1,\"auto_login\":0,\"auto_start\":1";
  // The messages name the member, the type it must have and what was found. A fraction and a
  // number beyond 32 bits share one wording, and an entry of the list that is no object is
  // reported without its name.
  const failure_text_case cases[] = {
      {"number for a text", kestin, "{\"appdata_home\":5}", "成员\"appdata_home\"必须是字符串，这里是整数"},
      {"object for a text", kestin, "{\"kestin_home\":{}}", "成员\"kestin_home\"必须是字符串，这里是对象"},
      {"array for a text", kestin, "{\"kestin_home\":[1]}", "成员\"kestin_home\"必须是字符串，这里是数组"},
      {"null for a text", kestin, "{\"appdata_home\":null}", "成员\"appdata_home\"必须是字符串，这里是null"},
      {"JSON true for a flag", brenmar, "{\"auto_hide\":true}",
       "成员\"auto_hide\"必须是整数（0或1），这里是true或false"},
      {"missing required flag", brenmar, "{\"auto_login\":1,\"auto_start\":1}",
       "缺少成员\"auto_hide\"（整数（0或1））"},
      {"text for a number", brenmar, "{" + flags + ",\"pos_x\":\"3\"}", "成员\"pos_x\"必须是整数，这里是字符串"},
      {"fraction for a number", brenmar, "{" + flags + ",\"pos_y\":1.5}",
       "成员\"pos_y\"必须是整数，这里是小数或超出32位的数"},
      {"numeric text that is no number", item, "{\"id\":\"12a\"}",
       "成员\"id\"必须是整数或十进制数字的字符串，这里的字符串不是32位整数"},
      {"bool for a number or text", profile, "{\"id\":false}",
       "成员\"id\"必须是整数或十进制数字的字符串，这里是true或false"},
      {"list entry that is no object", list, "{\"0\":7}", "内容必须是对象，这里是整数"},
  };
  // A read that does not throw leaves said empty, so it fails here as well.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text).said, c.said) << c.name;
}

TEST(conf_reader, null_handle_fails_as_a_bad_cast) {
  brenmar_conf conf;
  // A default json::value points to nothing. The reader has to notice this before it dereferences
  // the handle, and report it with the exception that callers already handle for a wrong type.
  EXPECT_THROW(read_brenmar_conf(json::value(), conf), boost::bad_any_cast);
}

TEST(conf_reader, cube_list_members_read_in_name_order_whatever_their_names) {
  // "10" sorts before "2"; both entries carry the key "same", so the one
  // under "2" (read last) stays.
  cube_list_conf list;
  // Member names are ordered as text: "10", "2", "x". The last one is no number and is read all
  // the same, since the map is filled by each entry's own key and not by the member name.
  read_cube_list_conf(json::json_parse("{\"2\":{\"key\":\"same\",\"mod_type\":0,\"pos_index\":2,\"status\":1,"
                                       "\"version\":\"from 2\"},"
                                       "\"10\":{\"key\":\"same\",\"mod_type\":0,\"pos_index\":10,\"status\":1,"
                                       "\"version\":\"from 10\"},"
                                       "\"x\":{\"key\":\"other\",\"mod_type\":0,\"pos_index\":0,\"status\":1,"
                                       "\"version\":\"\"}}"),
                      list);
  // Three entries give two cubes, because the second "same" replaces the first. The check is fatal
  // so that a wrong count stops the test before the lookups below.
  ASSERT_EQ(list.cubes.size(), 2u);
  EXPECT_EQ(list.cubes.at(L"same")->version, L"from 2");
  EXPECT_EQ(list.cubes.at(L"other")->pos_index, 0);
}

TEST(conf_reader, list_readers_append_to_what_the_list_holds) {
  cube_list_conf list;
  auto kept = boost::make_shared<cube_conf>();
  kept->key = L"kept";
  // An entry placed before the read. A reader that cleared the list first would leave one cube
  // instead of two.
  list.cubes[L"kept"] = kept;
  read_cube_list_conf(json::json_parse("{\"0\":{\"key\":\"new\",\"mod_type\":0,\"pos_index\":0,\"status\":1,"
                                       "\"version\":\"\"}}"),
                      list);
  EXPECT_EQ(list.cubes.size(), 2u);

  cube_item_list items;
  items.items.push_back(boost::make_shared<cube_item>());
  json::value reply = json::json_parse("{\"data\":[{\"id\":1,\"name\":\"n\",\"key\":\"k\",\"upgradeforced\":0}]}");
  // any_cast returns a copy of the object, and at() refers into that temporary. It lives until the
  // end of the full expression, so it is valid for the duration of the call.
  read_cube_item_list(boost::any_cast<json::object>(*reply).at("data"), items);
  ASSERT_EQ(items.items.size(), 2u);
  // Index 1, because the item that was there keeps index 0 and new ones go behind it.
  EXPECT_EQ(items.items[1]->id, 1);
  EXPECT_THROW(read_cube_item_list(reply, items), boost::bad_any_cast);  // an object, not an array
}

TEST(conf_reader, reading_leaves_the_value_tree_unchanged) {
  json::value root = json::json_parse("{\"appdata_home\":\"a\",\"kestin_home\":\"k\"}");
  // Taken by value, so members added to the root afterwards do not appear in it.
  const json::object before = boost::any_cast<json::object>(*root);
  brenmar_conf conf;
  // The text lacks auto_hide, so the reader has to look up a key that is not there. A lookup that
  // inserts missing keys would raise the member count from 2 to 3, which the last check would
  // show.
  EXPECT_THROW(read_brenmar_conf(root, conf), boost::bad_any_cast);
  EXPECT_EQ(boost::any_cast<json::object>(*root).size(), before.size());
}

}  // namespace
}  // namespace orvia
