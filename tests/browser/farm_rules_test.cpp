// The farm rules over recorded game exchanges, fed to tarvin_catch with a
// real farm.db: target classes, the match tests, and the rows and files each
// rule leaves.
#include "browser/farm_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "browser/farm_store.h"
#include "browser/tarvin_catch.h"
#include "browser_test_env.h"
#include "bus/base64.h"
#include "common/str_utls.h"
#include "farm_exchange_kit.h"

namespace {

using namespace farm_test;

// Pushes recorded request and reply pairs through the capture strategy and reads back what the
// rules left on disk. SetUp starts the browser over a temporary root and hands the rule list to
// the strategy; capture then carries one exchange through it and waits, so a test can query
// farm.db with store_scalar and store_text, or read the farmkey file, right afterwards. Exchanges
// captured in one test add up in the same store, so their order matters. The tests of
// classify_url, the match table and the rule manager call those parts directly, without capture.
class farm_rules_test : public ::testing::Test {
 protected:
  void SetUp() override {
    account_folder = start_farm_browser(root);
    orvia::qqfarm_rule_manager manager;
    // One get_rules() call on a fresh manager: the list grows by four at each call, so a second
    // call here would hand over eight rules, two of each type.
    catcher = boost::make_shared<orvia::tarvin_catch>(manager.get_rules());
  }

  // One recorded exchange through the capture strategy, as the proxy
  // delivers it; returns once the rules have handled it.
  void capture(const boost::shared_ptr<http::request>& requ, const boost::shared_ptr<http::response>& resp) {
    // A failed ASSERT leaves capture but not the test, whose later checks then run on a store this
    // exchange never reached; the uri in the message tells which request was refused.
    ASSERT_TRUE(catcher->cacu_need(requ)) << requ->uri;
    catcher->proc_catch(requ, resp);
    // Without this wait a test could query the store before the rules had written their rows.
    catcher->wait_handled();
  }

  // The file name is appended with no separator, so account_folder has to end in one.
  std::string farmkey_path() const { return account_folder + "farmkey.data"; }

  // Declared first and therefore destroyed last: the strategy is released while the folder object
  // still exists.
  test_support::temp_folder root;
  std::string account_folder;
  boost::shared_ptr<orvia::tarvin_catch> catcher;
};

TEST_F(farm_rules_test, classify_url_takes_the_first_candidate_in_table_order) {
  // The expected answer: the pattern found, platform 1 for qzone or 0 for xiaoyou, and kind 0 for
  // a friend list or 1 for a farm index. No match is an empty pattern with 2 in both numbers.
  struct row {
    std::string target;
    std::string pattern;
    int platform;
    int kind;
  };
  const std::string qz_list = "127.0.0.2/cgi-bin/cgi_farm_getFriendList?mod=friend";
  const std::string qz_index = "127.0.0.2/cgi-bin/cgi_farm_index?mod=user&act=run";
  const std::string xy_index = "127.0.0.3/cgi-bin/cgi_farm_index?mod=user&act=run";
  const std::string xy_list = "127.0.0.3/cgi-bin/cgi_farm_getFriendList?mod=friend";
  const row rows[] = {
      {"http://" + qz_list + "&x=1", qz_list, 1, 0},
      {"http://" + qz_index, qz_index, 1, 1},
      {"http://" + xy_index + "&ownerId=1", xy_index, 0, 1},
      {"http://" + xy_list, xy_list, 0, 0},
      // Both a farm index (order 2) and a friend list (order 4): order wins.
      {"http://" + xy_list + "&back=" + qz_index, qz_index, 1, 1},
      {"http://" + qz_index + "&next=" + qz_list, qz_list, 1, 0},
      // Case-sensitive, host included.
      {"http://127.0.0.2/cgi-bin/cgi_farm_getfriendlist?mod=friend", "", 2, 2},
      {"http://127.0.0.5/cgi-bin/cgi_farm_index?mod=user&act=run", "", 2, 2},
      {"", "", 2, 2},
  };
  for (const row& r : rows) {
    const orvia::url_info::sptr info = orvia::classify_url(r.target);
    // The pointer is set even when nothing matches, the empty target included, so callers tell a
    // miss by kind or platform 2 and not by null.
    ASSERT_TRUE(info) << r.target;
    EXPECT_EQ(info->pattern, r.pattern) << r.target;
    EXPECT_EQ(info->platform, r.platform) << r.target;
    EXPECT_EQ(info->kind, r.kind) << r.target;
  }
}

TEST_F(farm_rules_test, match_table_of_the_four_rules) {
  // A request head and the answer expected from each rule. No row expects two rules to match the
  // same request.
  struct row {
    std::string head;
    bool farmkey, friendlist, farmland, actions;
  };
  // Starts with a space so that a method can be put in front, and ends with CRLF so that a header
  // line can follow.
  const std::string notice = " http://127.0.0.4/cgi-bin/cgi_farm_getnotice?mod=user&act=getNotice HTTP/1.1\r\n";
  const std::string action = " http://127.0.0.2/cgi-bin/cgi_farm_plant?mod=farmlandstatus&act=harvest HTTP/1.1\r\n";
  const row rows[] = {
      {"POST" + notice + "Host: 127.0.0.4\r\n", true, false, false, false},
      {"GET" + notice + "Host: 127.0.0.4\r\n", false, false, false, false},
      {"post" + notice, false, false, false, false},
      {fixture("friendlist_qzone.requ"), false, true, false, false},
      {fixture("friendlist_xiaoyou.requ"), false, true, false, false},
      {fixture("farm_index_friend.requ"), false, false, true, false},
      {"POST" + action + "Host: 127.0.0.2\r\n", false, false, false, true},
      // The Host header is what counts for the actions, looked up in any case.
      {"POST" + action + "hOsT: 127.0.0.2:80\r\n", false, false, false, true},
      {"POST" + action, false, false, false, false},
      {"POST" + action + "Host: 127.0.0.3\r\n", false, false, false, false},
      {"GET" + action + "Host: 127.0.0.2\r\n", false, false, false, false},
      {"POST http://127.0.0.3/cgi-bin/cgi_farm_plant?mod=farmlandstatus&act=harvest HTTP/1.1\r\nHost: 127.0.0.2\r\n",
       false, false, false, true},
      // An unknown action name still matches; handling it does nothing.
      {"POST http://127.0.0.2/cgi-bin/x?mod=farmlandstatus&act=scarify HTTP/1.1\r\nHost: 127.0.0.2\r\n", false,
       false, false, true},
  };
  orvia::farmkey_rule farmkey;
  orvia::friendlist_rule friendlist;
  orvia::farmland_rule farmland;
  orvia::farmland_actions_rule actions;
  for (const row& r : rows) {
    // The empty body means the request has no body buffer at all, so match has to answer from the
    // head alone and cope with a missing body.
    const auto requ = request_from(r.head, "");
    EXPECT_EQ(farmkey.match(requ), r.farmkey) << r.head;
    EXPECT_EQ(friendlist.match(requ), r.friendlist) << r.head;
    EXPECT_EQ(farmland.match(requ), r.farmland) << r.head;
    EXPECT_EQ(actions.match(requ), r.actions) << r.head;
  }
}

TEST_F(farm_rules_test, rule_manager_gives_the_four_rules_in_order) {
  orvia::qqfarm_rule_manager manager;
  const orvia::catch_rule_list rules = manager.get_rules();
  // An ASSERT, because the lines below index the list up to 3.
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_TRUE(boost::dynamic_pointer_cast<orvia::farmkey_rule>(rules[0]));
  EXPECT_TRUE(boost::dynamic_pointer_cast<orvia::friendlist_rule>(rules[1]));
  EXPECT_TRUE(boost::dynamic_pointer_cast<orvia::farmland_rule>(rules[2]));
  EXPECT_TRUE(boost::dynamic_pointer_cast<orvia::farmland_actions_rule>(rules[3]));
  EXPECT_EQ(manager.get_rules().size(), 8u);  // each call appends four more
}

TEST_F(farm_rules_test, qzone_friend_list_gives_platform_1_rows_and_xiaoyou_platform_0) {
  capture(recorded_request("friendlist_qzone.requ", "friendlist.requ.body"),
          recorded_response("friendlist.resp", "friendlist.resp.body"));
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE platform = 1"), 3);
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE platform = 0"), 0);
  // The reply is the same as in the first capture, so the platform can come only from the request.
  // Since uid and platform together name a row, the three friends get three new rows instead of
  // overwriting the qzone ones.
  capture(recorded_request("friendlist_xiaoyou.requ"), recorded_response("friendlist.resp", "friendlist.resp.body"));
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE platform = 0"), 3);
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info"), 6);

  // 64-bit game ids and QQ numbers, given as numbers or texts.
  EXPECT_EQ(store_text("SELECT qq AS v FROM friend_info WHERE uid = 4000000007 AND platform = 1"), "3000000001");
  EXPECT_EQ(store_text("SELECT qq AS v FROM friend_info WHERE uid = 12 AND platform = 0"), "2900000002");
  // The name column holds base64 of the UTF-8 text, so a reader of the table has to decode it.
  EXPECT_EQ(store_text("SELECT name AS v FROM friend_info WHERE uid = 4000000007 AND platform = 1"),
            orvia::base64_encode("小明的农场"));
  // Unlike the name, the picture address is stored as it came, without base64.
  EXPECT_EQ(store_text("SELECT headpic AS v FROM friend_info WHERE uid = 4000000007 AND platform = 1"),
            "http://qlogo.example/3000000001/50");
  // Numbers as texts, reals and booleans read the lenient way.
  EXPECT_EQ(store_scalar("SELECT money AS v FROM friend_info WHERE uid = 12 AND platform = 1"), 880);
  EXPECT_EQ(store_scalar("SELECT money AS v FROM friend_info WHERE uid = 13 AND platform = 1"), 7);
  EXPECT_EQ(store_scalar("SELECT exp AS v FROM friend_info WHERE uid = 13 AND platform = 1"), 1);
  EXPECT_EQ(store_scalar("SELECT yellowlevel AS v FROM friend_info WHERE uid = 13 AND platform = 1"), 2);
  EXPECT_EQ(store_scalar("SELECT have_pasture AS v FROM friend_info WHERE uid = 4000000007 AND platform = 0"), 1);

  // The same friends again update their rows.
  capture(recorded_request("friendlist_qzone.requ"), recorded_response("friendlist.resp", "friendlist.resp.body"));
  // Three rows were updated in place; plain inserts would have made the count 9.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info"), 6);
}

// Every byte of a literal, zero bytes included.
template <std::size_t N>
std::string bytes_of(const char (&literal)[N]) {
  // N counts the literal's closing zero, so N - 1 drops it: "a\0b" has N = 4 and gives 3 bytes.
  // Building the string from the pointer alone would stop at the first zero byte and keep just
  // "a".
  return std::string(literal, N - 1);
}

TEST_F(farm_rules_test, friend_list_bytes_that_are_no_utf8_become_u_fffd_and_a_zero_byte_ends_the_text) {
  struct row {
    std::string body;
    int friends;            // rows saved
    std::string first_name; // the UTF-8 name of uid 1
  };
  // Each bad byte becomes its own U+FFFD (EF BF BD): E5 8F cut off by the bar gives two, C0 80
  // two, ED A0 80 three. The literals are split after \xff and \xBD because a hex escape would
  // otherwise take the following b as another digit.
  const row rows[] = {
      {std::string("[{\"uId\":1,\"userName\":\"a\xff" "b\xE5\x8F\x8B\"}]"), 1, "a\xEF\xBF\xBD" "b\xE5\x8F\x8B"},
      // A sequence cut short, an overlong one and a surrogate.
      {std::string("[{\"uId\":1,\"userName\":\"\xE5\x8F|\xC0\x80|\xED\xA0\x80\"}]"), 1,
       "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // The text ends at the zero byte: the second friend is cut off and
      // the mended list keeps the first.
      {bytes_of("[{\"uId\":1,\"userName\":\"x\"},\0{\"uId\":2,\"userName\":\"y\"}]"), 1, "x"},
      {bytes_of("[{\"uId\":1,\"userName\":\"x\"}]\0trailing"), 1, "x"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.first_name);
    {
      // The inner block releases the mutex before the capture and the queries below. store_scalar
      // locks it too, and std::mutex is not recursive, so holding it longer would hang the test.
      std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
      // The bodies all save uid 1, so a row left from the pass before would keep the count at 1
      // even if this pass saved nothing.
      orvia::farm_db().exec_dml("DELETE FROM friend_info");
    }
    capture(recorded_request("friendlist_qzone.requ"), response_from("HTTP/1.1 200 OK\r\n", r.body));
    EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info"), r.friends);
    // Encoding comes after mending: the stored base64 is that of the text with the replacement
    // characters already in it.
    EXPECT_EQ(store_text("SELECT name AS v FROM friend_info WHERE uid = 1"), orvia::base64_encode(r.first_name));
  }
}

TEST_F(farm_rules_test, friend_list_cut_short_keeps_the_whole_friends) {
  capture(recorded_request("friendlist_qzone.requ"), recorded_response("friendlist.resp", "friendlist_cut.resp.body"));
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info"), 2);
  // The whole list has uids 4000000007, 12 and 13; the cut falls in the last one, which must leave
  // no half-filled row.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE uid = 13"), 0);
}

TEST_F(farm_rules_test, farmkey_is_replaced_per_post_and_untouched_by_get) {
  capture(recorded_request("notice_get.requ"), recorded_response("notice.resp", "notice.resp.body"));
  // The GET comes first, while there is no file yet, to show that it does not create one either.
  EXPECT_FALSE(std::filesystem::exists(farmkey_path()));

  capture(recorded_request("notice_post.requ", "notice_post.requ.body"),
          recorded_response("notice.resp", "notice.resp.body"));
  // Opens the file anew at each call, so it sees the content after the latest capture; binary mode
  // and the stream buffer iterators keep the bytes as they are, white space included.
  auto content = [this] {
    std::ifstream in(farmkey_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(content(), fixture("notice_post.requ.body"));
  struct stat info {};
  ASSERT_EQ(::stat(farmkey_path().c_str(), &info), 0);
  // st_mode also carries the file type, so the mask is needed: 0100600 & 0777 is 0600, readable
  // and writable by the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  capture(recorded_request("notice_post.requ", "notice_post_second.requ.body"),
          recorded_response("notice.resp", "notice.resp.body"));
  // The second body alone is expected, so a POST overwrites the file and does not append to it.
  EXPECT_EQ(content(), fixture("notice_post_second.requ.body"));

  capture(recorded_request("notice_get.requ"), recorded_response("notice.resp", "notice.resp.body"));
  EXPECT_EQ(content(), fixture("notice_post_second.requ.body"));

  // A POST without a body leaves an empty file.
  capture(recorded_request("notice_post.requ"), recorded_response("notice.resp", "notice.resp.body"));
  EXPECT_EQ(content(), "");
}

TEST_F(farm_rules_test, farm_index_rows_with_the_owner_of_the_request) {
  capture(recorded_request("farm_index_friend.requ"), recorded_response("farm_index.resp", "farm_index.resp.body"));
  // The owner comes from the request here. The same reply body gives uid 4000000009 in the next
  // test, where the request names no owner.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info WHERE uid = 5001 AND qq = '3000000002'"), 3);
  struct row {
    int index;
    long long cropid, plant_time, ripe_time, harvest_times, weed;
  };
  // ripe_time is plant_time plus the crop's hours from the crop table: 1300000000 + 36000 for
  // radish, 1300003600 + 50400 for corn. The plot with crop 0 keeps 0 in both times.
  const row rows[] = {
      {0, 2, 1300000000, 1300000000 + 10 * 3600, 0, 0},  // radish: 10 hours
      {1, 0, 0, 0, 0, 2},                                // nothing planted
      {2, 5, 1300003600, 1300003600 + 14 * 3600, 1, 0},  // corn: "14" hours, "q" as text
  };
  for (const row& r : rows) {
    const std::string where = " FROM farmland_info WHERE uid = 5001 AND farmlandindex = " + std::to_string(r.index);
    EXPECT_EQ(store_scalar("SELECT cropid AS v" + where), r.cropid) << r.index;
    EXPECT_EQ(store_scalar("SELECT plant_time AS v" + where), r.plant_time) << r.index;
    EXPECT_EQ(store_scalar("SELECT ripe_time AS v" + where), r.ripe_time) << r.index;
    EXPECT_EQ(store_scalar("SELECT harvest_times AS v" + where), r.harvest_times) << r.index;
    EXPECT_EQ(store_scalar("SELECT weed AS v" + where), r.weed) << r.index;
  }
}

TEST_F(farm_rules_test, farm_index_without_owner_takes_it_from_the_reply) {
  capture(recorded_request("farm_index_own.requ"), recorded_response("farm_index.resp", "farm_index.resp.body"));
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info WHERE uid = 4000000009 AND qq = '3000000009'"), 3);
  // Only when both are missing: an owner id alone stays, with number 0.
  capture(recorded_request("farm_index_owner_id_only.requ"),
          recorded_response("farm_index.resp", "farm_index.resp.body"));
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info WHERE uid = 5 AND qq = '0'"), 3);
}

TEST_F(farm_rules_test, harvest_empties_the_plots_of_a_last_harvest_only) {
  // The index has to come first: it makes the rows of plots 0 to 2 that the harvest then changes
  // or leaves alone, while plot 3 has no row until the harvest.
  capture(recorded_request("farm_index_friend.requ"), recorded_response("farm_index.resp", "farm_index.resp.body"));
  capture(recorded_request("harvest.requ", "harvest.requ.body"), recorded_response("harvest.resp", "harvest.resp.body"));
  struct row {
    int index;
    long long count, cropid, crop_status, plant_time;
  };
  // An emptied plot keeps its cropid; what marks it is crop_status 7 together with zero times.
  const row rows[] = {
      {0, 1, 2, 7, 0},           // radish, its one harvest: emptied
      {1, 1, 0, 0, 0},           // corn's first of two harvests: the row stays as the index left it
      {2, 1, 5, 6, 1300003600},  // code 0: untouched
      {3, 1, 5, 7, 0},           // corn's second harvest: a new row
  };
  for (const row& r : rows) {
    const std::string where = " FROM farmland_info WHERE uid = 5001 AND farmlandindex = " + std::to_string(r.index);
    EXPECT_EQ(store_scalar("SELECT count(*) AS v" + where), r.count) << r.index;
    EXPECT_EQ(store_scalar("SELECT cropid AS v" + where), r.cropid) << r.index;
    EXPECT_EQ(store_scalar("SELECT crop_status AS v" + where), r.crop_status) << r.index;
    EXPECT_EQ(store_scalar("SELECT plant_time AS v" + where), r.plant_time) << r.index;
  }
  EXPECT_EQ(store_scalar("SELECT ripe_time AS v FROM farmland_info WHERE uid = 5001 AND farmlandindex = 0"), 0);
  // The row made by the harvest itself carries the owner's QQ number as well, so it can be found
  // by qq like those from the index.
  EXPECT_EQ(store_text("SELECT qq AS v FROM farmland_info WHERE uid = 5001 AND farmlandindex = 3"), "3000000002");
}

TEST_F(farm_rules_test, planting_saves_the_plot_planted_now) {
  // The plant time is taken from the clock while the exchange is handled, so it cannot be a fixed
  // number. As capture waits for the rules, the two readings are sure to enclose it.
  const long long before = orvia::current_time();
  capture(recorded_request("planting.requ", "planting.requ.body"),
          recorded_response("planting.resp", "planting.resp.body"));
  const long long after = orvia::current_time();
  const std::string where = " FROM farmland_info WHERE uid = 5001 AND qq = '3000000002' AND farmlandindex = 4";
  // Checked first because store_scalar gives 0 for a missing row, which the lines below could not
  // tell from a stored 0.
  ASSERT_EQ(store_scalar("SELECT count(*) AS v" + where), 1);
  EXPECT_EQ(store_scalar("SELECT cropid AS v" + where), 2);
  const long long planted = store_scalar("SELECT plant_time AS v" + where);
  EXPECT_GE(planted, before);
  EXPECT_LE(planted, after);
  // Ten hours is radish, crop 2, counted from the stored plant time and not from either clock
  // reading.
  EXPECT_EQ(store_scalar("SELECT ripe_time AS v" + where), planted + 10 * 3600);
}

TEST_F(farm_rules_test, refused_planting_unknown_action_and_xiaoyou_host_save_nothing) {
  capture(recorded_request("planting.requ", "planting.requ.body"),
          recorded_response("planting.resp", "planting_refused.resp.body"));
  std::string head = fixture("planting.requ");
  // 12 is the length of "act=planting". Should the fixture lose that text, find gives npos and
  // replace throws, so the test cannot go on with an unchanged head.
  const std::string scarify = head.replace(head.find("act=planting"), 12, "act=scarify");
  capture(request_from(scarify, fixture("planting.requ.body")),
          recorded_response("planting.resp", "planting.resp.body"));
  // replace changed head itself, so the fixture is read again; otherwise this request would carry
  // the unknown action too and the host would not be tested on its own.
  head = fixture("planting.requ");
  const std::string xiaoyou = head.replace(head.find("Host: 127.0.0.2"), 15, "Host: 127.0.0.3");
  capture(request_from(xiaoyou, fixture("planting.requ.body")),
          recorded_response("planting.resp", "planting.resp.body"));
  // One count serves all three exchanges, since a row saved by any of them would show here.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info"), 0);
}

}  // namespace
