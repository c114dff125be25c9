// The rules' helpers and the game reply readers as tables: lenient numbers,
// request parameters, the friend-list repair, the crop table.
#include "browser/game_text.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "browser/game_parsers.h"
#include "browser/json_utls.h"
#include "browser/seed_table.h"
#include "common/str_utls.h"
#include "farm_exchange_kit.h"

namespace {

using namespace farm_test;

Json::Value parsed(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(orvia::parse_json_text(text, root)) << text;
  return root;
}

TEST(game_text_test, json_to_int_reads_leniently) {
  struct row {
    const char* json;
    int expected;
    long long expected64;
  };
  const row rows[] = {
      {R"("12abc")", 12, 12},
      {R"("abc")", 0, 0},
      {R"(" -7x")", -7, -7},
      {"7.9", 7, 7},
      {"-7.9", -7, -7},
      {"true", 1, 1},
      {"false", 0, 0},
      {"null", 0, 0},
      {"[1]", 0, 0},
      {R"({"a":1})", 0, 0},
      // QQ numbers beyond 32 bits: the int reader saturates, the 64-bit one keeps them.
      {"3000000000", INT_MAX, 3000000000LL},
      {R"("3000000000")", INT_MAX, 3000000000LL},
      {"-3000000000", INT_MIN, -3000000000LL},
      {"1e300", INT_MAX, LLONG_MAX},
      {"18446744073709551615", INT_MAX, LLONG_MAX},
      {R"("99999999999999999999999")", INT_MAX, LLONG_MAX},
  };
  for (const row& r : rows) {
    const Json::Value root = parsed(std::string("[") + r.json + "]");
    EXPECT_EQ(orvia::json_to_int(root[0]), r.expected) << r.json;
    EXPECT_EQ(orvia::json_to_int64(root[0]), r.expected64) << r.json;
  }
  EXPECT_EQ(orvia::json_to_wstring(parsed("[3000000001]")[0], orvia::kCodePageUtf8), L"3000000001");
  EXPECT_EQ(orvia::json_to_wstring(parsed(R"(["小明"])")[0], orvia::kCodePageAnsi), L"小明");
  EXPECT_EQ(orvia::json_to_wstring(parsed("[true]")[0], orvia::kCodePageUtf8), L"");
}

TEST(game_text_test, query_param_from_target_then_body) {
  struct row {
    std::string target, body, key, expected;
  };
  const row rows[] = {
      {"http://h/cgi-bin/x?uinX=123&a=1", "uinX=456", "uinX", "123"},
      {"http://h/cgi-bin/x?a=1", "b=2&uinX=456", "uinX", "456"},
      {"http://h/cgi-bin/x?a=1", "b=2", "uinX", ""},
      {"http://h/cgi-bin/x?a=1", "", "uinX", ""},
      // Not anchored: the first key followed by "=" and a word character.
      {"http://h/cgi-bin/x?myownerId=9&ownerId=5", "", "ownerId", "9"},
      {"http://h/cgi-bin/x?ownerId=&ownerId=5", "", "ownerId", "5"},
      {"http://h/cgi-bin/x?ownerId=-5", "ownerId=6", "ownerId", "6"},
  };
  for (const row& r : rows) {
    const auto requ = request_from("POST " + r.target + " HTTP/1.1\r\n", r.body);
    EXPECT_EQ(orvia::query_param(requ, r.key), r.expected) << r.target << " | " << r.body;
  }
  const auto big = request_from("GET http://h/x?uinY=3000000002&ownerId=abc HTTP/1.1\r\n", "");
  EXPECT_EQ(orvia::query_param_int64(big, "uinY"), 3000000002LL);
  EXPECT_EQ(orvia::query_param_int64(big, "ownerId"), 0);
  EXPECT_EQ(orvia::query_param_int64(big, "missing"), 0);
  EXPECT_EQ(orvia::regex_first_group("act=harvest&x", "act=([a-z]+)"), "harvest");
  EXPECT_EQ(orvia::regex_first_group("nothing", "act=([a-z]+)"), "");
}

TEST(game_text_test, repair_json_array_table) {
  struct row {
    std::string text, expected;
  };
  const row rows[] = {
      {R"([{"a":1},{"b":2}])", R"([{"a":1},{"b":2}])"},                // valid: unchanged
      {R"({"a":[{"b":1}]})", R"({"a":[{"b":1}]})"},                    // valid object: unchanged
      {R"([{"a":1},{"b":"cut)", R"([{"a":1}])"},                       // second object cut off
      {R"(junk[{"a":1}, {"b":2},{"c":)", R"([{"a":1},{"b":2}])"},      // text before the array dropped
      {R"([{"a":{"in":1},"b":2},{"c":3},{"d")", R"([{"c":3}])"},      // nested: cut at the inner "}"
      {R"([{"a":1},{"b"]} {"z":9} {"y")", R"([{"a":1},{"z":9}])"},    // the scan runs past the array
      {R"([{"a":1}] tail)", R"([{"a":1}] tail)"},                     // the reader takes it: unchanged
      {R"([{"a":1)", "[]"},                                           // nothing whole
      {R"({"a":1,"b":)", R"({"a":1,"b":)"},                           // no "[{": unchanged
      {"", ""},
  };
  for (const row& r : rows) {
    std::string text = r.text;
    orvia::repair_json_array(text);
    EXPECT_EQ(text, r.expected) << r.text;
  }
}

TEST(game_text_test, friend_list_object_gives_true_and_no_rows) {
  orvia::friend_info::sptr_vector_t rows;
  EXPECT_TRUE(orvia::parse_friend_list(R"({"uId":1})", rows, 1));
  EXPECT_TRUE(orvia::parse_friend_list("null", rows, 1));
  EXPECT_FALSE(orvia::parse_friend_list("[{", rows, 1));
  EXPECT_TRUE(rows.empty());
  // Elements that are no objects make empty rows instead of throwing.
  EXPECT_TRUE(orvia::parse_friend_list(R"([1,"x",[2]])", rows, 0));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->uid, 0);
}

// Every row field of two friend-list readings, for comparing them.
std::vector<std::wstring> row_fields(const orvia::friend_info::sptr_vector_t& rows) {
  std::vector<std::wstring> fields;
  for (const auto& row : rows) {
    fields.push_back(std::to_wstring(row->uid) + L"|" + row->qq + L"|" + row->name + L"|" + row->headpic + L"|" +
                     std::to_wstring(row->yellowlevel) + L"|" + std::to_wstring(row->yellowstatus) + L"|" +
                     std::to_wstring(row->exp) + L"|" + std::to_wstring(row->money) + L"|" +
                     std::to_wstring(row->have_pasture) + L"|" + std::to_wstring(row->platform));
  }
  return fields;
}

TEST(game_text_test, plain_friend_list_reads_as_jsoncpp_or_leaves_the_text_to_it) {
  struct row {
    std::string text;
    bool plain;  // the quicker reader takes it
  };
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const row rows[] = {
      {R"([{"uId":5000000001,"uin":"3000000000","userName":"\u53cbA","headPic":"h\/p","yellowlevel":"7x",)"
       R"("yellowstatus":true,"money":-12,"exp":2147483648,"pf":null}])",
       true},
      {R"( [{"uId":1,"uId":2,"uin":3000000000,"userName":7,"headPic":false}, 1, "x", [2], {}] )", true},
      {"[{\"userName\":\"a\tb\x01\",\"exp\":-0,\"money\":007}]\r\n", true},
      {R"([{"uin":123456789012345}])", true},
      {"[]", true},
      {" [ { \"u\\u0049d\" : 5 , \"uin\" : \"12a\" , \"x\" : {\"y\":[1,{\"z\":null}]} , \"exp\" : [3] ,\r\n"
       "\t\"pf\" : {\"a\":1} , \"headPic\" : \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\" } , [ [ ] ] , { } ] ",
       true},  // an escaped name, members nested, every escape
      {R"([{"uId":"7","uId":{"a":1},"money":"  -42x","yellowlevel":"99999999999","exp":true,"uin":false}])", true},
      {R"([{"userName":"\u0000z","headPic":null,"pf":"1"},{"uId":-0,"uin":-123456789012345}])", true},
      {R"([{"uId":tru}])", false},                    // a word cut short
      {R"([{"uId":nul}])", false},
      {R"([{"uId":truee}])", false},
      {R"([{"uId":1-2}])", false},
      {R"([{"uId" 1}])", false},                      // no colon
      {R"([{"uId":1,}])", false},
      {R"([{1:2}])", false},                          // a name that is no text
      {R"([{"a":[1 2]}])", false},
      {R"([{"a":{"b"}}])", false},
      {R"([{"a":"\x"}])", false},                     // an escape JSON lacks
      {deep, false},                                  // nested beyond the reader's limit
      {R"([{"uin":1234567890123456}])", false},       // 16 digits: maybe beyond a double's exact range
      {R"([{"exp":1.5,"money":2}])", false},          // a point
      {R"([{"exp":1e3}])", false},                    // an exponent
      {R"([{"exp":+7}])", false},                     // a sign jsoncpp reads as a double
      {R"([{"userName":"\ud800\u0041"}])", false},  // a surrogate jsoncpp pairs with anything
      {R"([{"userName":"\udc00"}])", false},
      {"[{\"exp\":1}\v]", false},                  // white space jsoncpp refuses
      {R"([{"exp":1}] tail)", false},                 // text after the array
      {R"([{"exp":1},])", false},                     // a trailing comma
      {R"([{"exp":1} /* c */])", false},              // a comment
      {R"({"uId":1})", false},                        // no array
      {"null", false},
      {R"([{"exp":1})", false},                       // cut short
      {R"([{"exp":1}]])", false},
      {R"([{"exp":-}])", false},
  };
  for (const row& r : rows) {
    orvia::friend_info::sptr_vector_t quick;
    orvia::friend_info::sptr_vector_t by_jsoncpp;
    const bool taken = orvia::parse_plain_friend_list(r.text, quick, 1);
    EXPECT_EQ(taken, r.plain) << r.text;
    if (!taken) {
      EXPECT_TRUE(quick.empty()) << r.text;
      continue;
    }
    ASSERT_TRUE(orvia::parse_friend_list(r.text, by_jsoncpp, 1)) << r.text;
    EXPECT_EQ(row_fields(quick), row_fields(by_jsoncpp)) << r.text;
  }
}

TEST(game_text_test, farmland_status_failures) {
  orvia::farmland_info::sptr_vector_t rows;
  std::int64_t id = 0, number = 0;
  EXPECT_FALSE(orvia::parse_farmland_status("{", id, number, rows));
  EXPECT_FALSE(orvia::parse_farmland_status(R"({"user":{"uId":3,"uinLogin":4}})", id, number, rows));
  EXPECT_EQ(id, 3);  // taken before the missing status ends it
  EXPECT_EQ(number, 4);
  EXPECT_TRUE(orvia::parse_farmland_status(R"({"farmlandStatus":{"a":1}})", id, number, rows));
  EXPECT_FALSE(orvia::parse_farmland_status(R"([1,2])", id, number, rows));
  EXPECT_TRUE(rows.empty());
}

class crop_table_test : public ::testing::Test {
 protected:
  void SetUp() override { start_farm_browser(root); }
  test_support::temp_folder root;
};

TEST_F(crop_table_test, seed_table_from_the_views_folder) {
  const auto seeds = orvia::load_seed_data();
  ASSERT_EQ(seeds.size(), 5u);  // the record that is no object is left out
  EXPECT_EQ(seeds[0]->name, L"白萝卜");
  EXPECT_EQ(seeds[0]->pic, L"2.png");
  EXPECT_EQ(seeds[0]->cropExp, 2);
  EXPECT_EQ(seeds[1]->growHours, 14);  // "14" as text
  orvia::seed_table& table = orvia::seed_table::ins();
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.grow_hours(2), 10);
  EXPECT_EQ(table.harvest_times(5), 2);
  // Two records of id 9: the one whose member name sorts later.
  EXPECT_EQ(table.grow_hours(9), 6);
  EXPECT_EQ(table.harvest_times(9), 2);
  // Unknown crops: no growing time, one harvest.
  EXPECT_EQ(table.grow_hours(77), 0);
  EXPECT_EQ(table.harvest_times(77), 1);
}

TEST_F(crop_table_test, harvest_result_needs_the_crops_last_harvest) {
  orvia::farmland_info::sptr_vector_t rows;
  const char* first = R"({"code":1,"farmlandIndex":3,"status":{"cId":5,"harvestTimes":1,"cropStatus":7}})";
  const char* last = R"({"code":1,"farmlandIndex":3,"status":{"cId":5,"harvestTimes":2,"cropStatus":7}})";
  EXPECT_TRUE(orvia::parse_harvest_reply(first, 1, 2, rows));
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(orvia::parse_harvest_reply(last, 1, 3000000002LL, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->plant_time, 0);
  EXPECT_EQ(rows[0]->farmlandindex, 3);
  EXPECT_EQ(rows[0]->qq, L"3000000002");
  // The list is emptied first, also for text the reader rejects.
  EXPECT_FALSE(orvia::parse_harvest_reply("[{", 1, 2, rows));
  EXPECT_TRUE(rows.empty());
}

TEST_F(crop_table_test, refused_planting_leaves_the_row_untouched) {
  orvia::farmland_info row;
  row.cropid = 42;
  const auto requ = recorded_request("planting.requ", "planting.requ.body");
  EXPECT_FALSE(orvia::parse_farmland_action(requ, response_from("HTTP/1.1 200 OK\r\n", R"({"code":0,"cId":2})"), row));
  EXPECT_FALSE(orvia::parse_farmland_action(requ, response_from("HTTP/1.1 200 OK\r\n", ""), row));
  EXPECT_EQ(row.cropid, 42);
  EXPECT_EQ(row.uid, 0);
  EXPECT_EQ(orvia::ripe_time_of(2, 0), 0);
  EXPECT_EQ(orvia::ripe_time_of(2, 1000), 1000 + 36000);
}

TEST_F(crop_table_test, ripe_time_of_a_plant_time_at_the_64_bit_limits_saturates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct row {
    int crop;  // 2: 10 growing hours; 11: -3
    std::int64_t plant_time, expected;
  };
  const row rows[] = {
      {2, kMax, kMax},
      {2, kMax - 36000, kMax},
      {2, kMax - 36001, kMax - 1},
      {11, kMin, kMin},
      {11, kMin + 10800, kMin},
      {11, -5, -5 - 10800},
      {2, 0, 0},
  };
  for (const row& r : rows) EXPECT_EQ(orvia::ripe_time_of(r.crop, r.plant_time), r.expected) << r.plant_time;
  // A farm index whose plot claims the largest plant time.
  orvia::farmland_info::sptr_vector_t plots;
  std::int64_t id = 1, number = 2;
  ASSERT_TRUE(orvia::parse_farmland_status(R"({"farmlandStatus":[{"a":2,"q":9223372036854775807}]})", id, number,
                                           plots));
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(plots[0]->plant_time, kMax);
  EXPECT_EQ(plots[0]->ripe_time, kMax);
}

}  // namespace

namespace {

TEST(game_text_test, shipped_crop_table_reads_whole) {
  std::ifstream in(SHIPPED_SEEDDATA, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto seeds = orvia::parse_seed_data(text);
  ASSERT_GE(seeds.size(), 10u);
  orvia::seed_table table(seeds);
  EXPECT_EQ(table.size(), seeds.size());  // one record per crop id
  for (const auto& seed : seeds) {
    EXPECT_GT(seed->growHours, 0) << seed->id;
    EXPECT_GE(seed->harvestTimes, 1) << seed->id;
    EXPECT_FALSE(seed->name.empty()) << seed->id;
  }
  EXPECT_EQ(table.grow_hours(2), 10);
}

}  // namespace
