// The farm store on a real database file: tables, the two upserts, the three
// queries with their JSON shapes, and saving beside querying on two threads.
#include "browser/farm_store.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "browser/farm_query.h"
#include "browser_test_env.h"
#include "bus/base64.h"
#include "tests/support/child_process.h"

namespace {

using namespace browser_test;

// Saves hand-made rows through the store's own save calls and checks them from two sides: scalar
// runs SQL on the tables, and parsed turns the wide JSON text of farm_query into a tree. The tests
// share the one open database of the process, guarded by farm_store_mutex, and each fixture points
// it at a file in its own temporary folder. The ripening tests pass their own time. The last test
// leaves the shared store alone: it runs farm_saver_peer as a child process, kills it and inspects
// the file through a separate connection.
Json::Value parsed(const std::wstring& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string utf8 = narrow(text);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors)) << utf8;
  return root;
}

// Takes the store mutex itself, so calling it with the mutex already held would hang. The result
// is an int: fine for counts and small columns, too narrow for a ripe time such as 4000000000.
int scalar(const std::string& sql) {
  std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
  return orvia::farm_db().exec_scalar(sql);
}

// yellowlevel to money run from 1 to 4, so columns swapped on the way would show. qq is "q" and
// the uid, as in plot, which gives a friend and their plots the same number.
orvia::friend_info friend_row(std::int64_t uid, int platform, const std::wstring& name = L"f") {
  orvia::friend_info row;
  row.uid = uid;
  row.platform = platform;
  row.qq = L"q" + std::to_wstring(uid);
  row.name = name;
  row.headpic = L"http://pic/" + std::to_wstring(uid);
  row.yellowlevel = 1;
  row.yellowstatus = 2;
  row.exp = 3;
  row.money = 4;
  row.have_pasture = 1;
  return row;
}

// weed, thief and the other fields not set here keep their defaults, and the overwrite test relies
// on these being 0 and empty.
orvia::farmland_info plot(std::int64_t uid, int index, int crop, std::int64_t plant, std::int64_t ripe) {
  orvia::farmland_info row;
  row.uid = uid;
  row.qq = L"q" + std::to_wstring(uid);
  row.farmlandindex = index;
  row.cropid = crop;
  row.plant_time = plant;
  row.ripe_time = ripe;
  row.crop_status = 1;
  row.output = 20;
  return row;
}

class farm_store_test : public ::testing::Test {
 protected:
  // The store is one per process, so opening it on a new path is what keeps the rows of earlier
  // tests out.
  void SetUp() override { orvia::open_farm_db(root.path() + "/farm.db"); }
  test_support::temp_folder root;
};

TEST_F(farm_store_test, open_creates_the_five_tables_once) {
  const char* tables[] = {"friend_info", "farmland_info", "harvest_log", "plant_log", "disturb_log"};
  for (const char* table : tables) {
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    EXPECT_TRUE(orvia::farm_db().table_exists(table)) << table;
  }
  // Saved between the two opens: the count of 1 below shows that opening an existing file keeps
  // its rows.
  friend_row(1, 1).save();
  orvia::open_farm_db(root.path() + "/farm.db");
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 5);
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM friend_info"), 1);
  // The column is spelled corpid in this table, unlike cropid in farmland_info, and SQL on it has
  // to use that spelling.
  EXPECT_EQ(scalar("SELECT count(*) FROM pragma_table_info('harvest_log') WHERE name = 'corpid'"), 1);
}

TEST_F(farm_store_test, upserts_find_their_row_through_an_index_not_a_scan) {
  const char* lookups[] = {"SELECT count(*) FROM friend_info WHERE uid = 1 AND platform = 1",
                           "SELECT count(*) FROM farmland_info WHERE uid = 1 AND farmlandindex = 1"};
  for (const char* lookup : lookups) {
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    // SQLite names the index in the detail column of the plan. It says COVERING only while the
    // query needs nothing beyond the indexed columns, so the lookups have to stay at count(*).
    CppSQLite3Query plan = orvia::farm_db().exec_query(std::string("EXPLAIN QUERY PLAN ") + lookup);
    ASSERT_FALSE(plan.eof());
    EXPECT_NE(plan.get_string_field("detail").find("USING COVERING INDEX"), std::string::npos) << lookup;
  }
}

TEST_F(farm_store_test, friend_save_inserts_then_updates_its_uid_and_platform_only) {
  ASSERT_TRUE(friend_row(5000000000LL, 1, L"first").save());
  // Same uid and platform as the row before, so this save must find and update it. name and money
  // are expected to change while qq stays.
  auto second = friend_row(5000000000LL, 1, L"second");
  second.qq = L"other qq";
  second.money = 99;
  ASSERT_TRUE(second.save());
  ASSERT_TRUE(friend_row(5000000000LL, 0, L"xiaoyou").save());
  auto third = friend_row(5000000000LL, 0, L"xiaoyou 2");
  third.exp = 77;
  ASSERT_TRUE(third.save());
  EXPECT_EQ(scalar("SELECT count(*) FROM friend_info"), 2);
  // 5000000000 does not fit 32 bits; cut down it would be stored as 705032704 and this count would
  // be 0.
  EXPECT_EQ(scalar("SELECT count(*) FROM friend_info WHERE uid = 5000000000"), 2);
  // Locked only now, after the last scalar call, and kept while the rows are read from the open
  // query.
  std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
  auto rows = orvia::farm_query::read_friend_rows(
      orvia::farm_db().exec_query("SELECT * FROM friend_info ORDER BY platform DESC"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->qq, L"q5000000000");  // the insert's qq stays
  // read_friend_rows gives the name as the table holds it, still in base64.
  EXPECT_EQ(rows[0]->name, wide(orvia::base64_encode("second")));
  EXPECT_EQ(rows[0]->money, 99);
  EXPECT_EQ(rows[0]->exp, 3);  // the other platform's update left it
  EXPECT_EQ(rows[1]->name, wide(orvia::base64_encode("xiaoyou 2")));
  EXPECT_EQ(rows[1]->exp, 77);
}

TEST_F(farm_store_test, sql_text_in_values_is_stored_as_text) {
  auto row = friend_row(9, 1, L"x'); DROP TABLE friend_info; --");
  // The name is stored as base64, which has no quotes in it; qq is stored as given, so its quotes
  // do reach the table.
  row.qq = L"1' OR '1'='1";
  row.save();
  EXPECT_EQ(scalar("SELECT count(*) FROM friend_info"), 1);
  EXPECT_EQ(parsed(orvia::farm_query::ins().query_farmlands(L"1' OR '1'='1")).size(), 0u);
}

TEST_F(farm_store_test, non_ascii_name_is_base64_of_utf8_in_query_friends) {
  friend_row(7, 1, L"小明 农场").save();
  const Json::Value root = parsed(orvia::farm_query::ins().query_friends());
  // The JSON keeps the name in base64, so the page that shows it has to decode it. Other keys
  // differ from their columns: qq comes out as uin and platform as pf.
  EXPECT_EQ(root["qzone"][0]["userName"].asString(), orvia::base64_encode("小明 农场"));
  EXPECT_EQ(root["qzone"][0]["uId"].asInt64(), 7);
  EXPECT_EQ(root["qzone"][0]["uin"].asString(), "q7");
  EXPECT_EQ(root["qzone"][0]["headPic"].asString(), "http://pic/7");
  EXPECT_EQ(root["qzone"][0]["pf"].asInt(), 1);
  EXPECT_EQ(root["qzone"][0]["money"].asInt(), 4);
}

TEST_F(farm_store_test, query_friends_keeps_the_holes_of_the_other_platform) {
  // With no friends at all the text is a JSON null, not an object with two empty lists.
  EXPECT_EQ(orvia::farm_query::ins().query_friends(), L"null\n");
  friend_row(1, 1).save();
  friend_row(2, 0).save();
  friend_row(3, 1).save();
  friend_row(4, 5).save();  // neither platform: skipped
  const Json::Value root = parsed(orvia::farm_query::ins().query_friends());
  // A friend's index is its position among all rows read, not among those of its platform: uids 1,
  // 2 and 3 sit at 0, 1 and 2, so qzone has a null at 1 and xiaoyou one at 0. Whoever walks these
  // lists must skip nulls.
  ASSERT_EQ(root["qzone"].size(), 3u);
  EXPECT_EQ(root["qzone"][0]["uId"].asInt(), 1);
  EXPECT_TRUE(root["qzone"][1].isNull());
  EXPECT_EQ(root["qzone"][2]["uId"].asInt(), 3);
  ASSERT_EQ(root["xiaoyou"].size(), 2u);
  EXPECT_TRUE(root["xiaoyou"][0].isNull());
  EXPECT_EQ(root["xiaoyou"][1]["uId"].asInt(), 2);
}

TEST_F(farm_store_test, farmland_save_overwrites_the_whole_plot_but_qq) {
  auto first = plot(5000000000LL, 3, 40, 1000, 5000);
  first.weed = 2;
  first.thief = L"小偷";
  first.save();
  // weed and thief are not set on this row, yet their old values 2 and 小偷 must go: save writes the
  // defaults as well, so a caller that wants to keep a field has to fill it in.
  auto second = plot(5000000000LL, 3, 0, 0, 0);
  second.qq = L"changed";
  second.save();
  plot(5000000000LL, 4, 41, 1, 2).save();
  EXPECT_EQ(scalar("SELECT count(*) FROM farmland_info"), 2);
  // Asking by the first qq still finds both plots, which shows that "changed" was not written.
  const Json::Value root = parsed(orvia::farm_query::ins().query_farmlands(L"q5000000000"));
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[0]["farmlandindex"].asInt(), 3);
  EXPECT_EQ(root[0]["cropid"].asInt(), 0);
  EXPECT_EQ(root[0]["plant_time"].asInt(), 0);
  EXPECT_EQ(root[1]["cropid"].asInt(), 41);
  EXPECT_EQ(scalar("SELECT weed FROM farmland_info WHERE farmlandindex = 3"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM farmland_info WHERE thief = ''"), 2);
  // No plots give an empty array, whereas query_friends gives null for an empty store.
  EXPECT_EQ(orvia::farm_query::ins().query_farmlands(L"nobody"), L"[]\n");
}

class will_ripe_test : public farm_store_test {
 protected:
  // The round value puts now + 150 and now + 199 in one bucket and now + 200 in the next. With a
  // now ending in 50 all three would fall together and the expected groups would be wrong.
  static constexpr std::int64_t now = 1300000000;  // a multiple of 100
  Json::Value query(const std::wstring& platform) {
    return parsed(orvia::farm_query::ins().query_will_ripe(platform, now));
  }
};

TEST_F(will_ripe_test, groups_by_friend_crop_and_100_second_bucket) {
  friend_row(1, 1).save();
  friend_row(2, 0).save();
  friend_row(5000000000LL, 1).save();
  // Saved out of ripening order: the group still reports its first to ripen.
  plot(1, 0, 5, now - 900, now + 199).save();
  // Shares friend, crop and bucket with plot 0, so the two make one group of amount 2; plot 2
  // ripens one second after plot 0 but in the next bucket, so it stands alone.
  plot(1, 1, 5, now - 800, now + 150).save();
  plot(1, 2, 5, now - 700, now + 200).save();
  plot(1, 3, 6, now - 600, now).save();        // ripe now: out
  plot(1, 4, 6, now - 600, now - 10).save();   // ripe already: out
  plot(1, 5, 7, 0, now + 300).save();          // nothing planted: out
  plot(2, 0, 5, now - 500, now + 150).save();  // a xiaoyou friend
  plot(3, 0, 5, now - 500, now + 120).save();  // no friend
  plot(5000000000LL, 0, 8, now - 1, now + 5000).save();

  // Any platform text other than "xiaoyou" selects the qzone friends, and the reply repeats the
  // text as it was given.
  for (const wchar_t* platform : {L"qzone", L"", L"anything"}) {
    SCOPED_TRACE(narrow(platform));
    const Json::Value root = query(platform);
    EXPECT_EQ(root["platform"].asString(), narrow(platform));
    const Json::Value& data = root["data"];
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0]["uid"].asInt(), 1);
    EXPECT_EQ(data[0]["cropid"].asInt(), 5);
    EXPECT_EQ(data[0]["amount"].asInt(), 2);
    EXPECT_EQ(data[0]["ripe_time"].asInt64(), now + 150);
    // Taken from the plot that ripens first, planted at now - 800, and not the group's earliest
    // planting, which is now - 900.
    EXPECT_EQ(data[0]["plant_time"].asInt64(), now - 800);
    EXPECT_EQ(data[0]["qq"].asString(), "q1");
    EXPECT_FALSE(data[0].isMember("subtime"));
    EXPECT_EQ(data[1]["amount"].asInt(), 1);
    EXPECT_EQ(data[1]["ripe_time"].asInt64(), now + 200);
    EXPECT_EQ(data[2]["uid"].asInt64(), 5000000000LL);
  }
  const Json::Value xiaoyou = query(L"xiaoyou");
  ASSERT_EQ(xiaoyou["data"].size(), 1u);
  EXPECT_EQ(xiaoyou["data"][0]["uid"].asInt(), 2);
  EXPECT_EQ(xiaoyou["platform"].asString(), "xiaoyou");
}

TEST_F(will_ripe_test, more_than_20_groups_give_the_20_soonest) {
  friend_row(1, 1).save();
  // A crop of its own keeps each plot a separate group. Ripening runs backwards from now + 1000 at
  // i = 0 to now + 710 at i = 29, so the 20 soonest, now + 710 to now + 900, are the ones saved
  // last.
  for (int i = 0; i < 30; ++i) plot(1, i, 100 + i, now - 1, now + 1000 - 10 * i).save();
  const Json::Value data = query(L"qzone")["data"];
  ASSERT_EQ(data.size(), 20u);
  for (Json::ArrayIndex i = 0; i < 20; ++i) EXPECT_EQ(data[i]["ripe_time"].asInt64(), now + 710 + 10 * i);
  EXPECT_EQ(query(L"xiaoyou")["data"].size(), 0u);
  // A platform without ripening plots still gets an array, so a reader can loop over data without
  // a null check.
  EXPECT_TRUE(query(L"xiaoyou")["data"].isArray());
}

TEST_F(farm_store_test, saving_on_one_thread_while_another_queries) {
  friend_row(1, 1).save();
  constexpr int kRows = 10000;
  std::atomic<bool> done{false};
  {
    // Each save commits on its own; without waiting for the disk the run
    // stays short while the threads still meet on every statement.
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    orvia::farm_db().exec_dml("PRAGMA synchronous = OFF");
  }
  std::thread saver([&] {
    // A plant time of 1 counts as planted, and ripe times from 4000000000 on lie far ahead of the
    // real clock, which the queries below use because they pass no time.
    for (int i = 0; i < kRows; ++i) plot(1, i, 1 + i % 50, 1, 4000000000LL + i).save();
    done = true;
  });
  int queries = 0;
  std::size_t last_size = 0;
  while (!done) {
    const Json::Value plots = parsed(orvia::farm_query::ins().query_farmlands(L"q1"));
    // The saver only adds plots with new indexes, so a later query can never see fewer than an
    // earlier one.
    EXPECT_GE(plots.size(), last_size);
    last_size = plots.size();
    EXPECT_TRUE(parsed(orvia::farm_query::ins().query_will_ripe(L"qzone"))["data"].isArray());
    // Friend 1 was saved before the thread started; without it query_friends would give null and
    // this check would fail.
    EXPECT_FALSE(parsed(orvia::farm_query::ins().query_friends())["qzone"].isNull());
    ++queries;
  }
  saver.join();
  EXPECT_GT(queries, 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM farmland_info"), kRows);
  EXPECT_EQ(parsed(orvia::farm_query::ins().query_farmlands(L"q1")).size(), static_cast<unsigned>(kRows));
  // The 10000 plots fill 100 buckets with 50 crops each, two plots to a group: 5000 groups, of
  // which 20 are returned.
  EXPECT_EQ(parsed(orvia::farm_query::ins().query_will_ripe(L"qzone"))["data"].size(), 20u);
}

// farm_saver_peer's lists: kListFriends friends of their own each, and the
// same kListFriends shared friends, whose money is the number of the list.
constexpr int kListFriends = 300;

// What a killed saver left: the file opens, passes the integrity check, and
// holds every list that reported saved whole, any other list whole or not at
// all, and the shared friends once each, all from one list no older than the
// last saved.
void expect_whole_lists(const std::string& path, const std::set<int>& saved, int last_started) {
  // A connection of its own to the peer's file. On the first read SQLite undoes a transaction the
  // kill left unfinished, so the checks see the state a restarted browser would find.
  CppSQLite3DB db;
  db.open(path);
  EXPECT_EQ(db.exec_query("PRAGMA integrity_check").get_string_field("integrity_check"), "ok");
  for (int n = 1; n <= last_started; ++n) {
    // List 3, for example, owns uids 3000 to 3299; the range up to 3999 would also catch strays,
    // and platform = 1 leaves the shared friends out.
    const int rows = db.exec_scalar("SELECT count(*) FROM friend_info WHERE platform = 1 AND uid BETWEEN " +
                                    std::to_string(n * 1000) + " AND " + std::to_string(n * 1000 + 999));
    if (saved.count(n)) {
      EXPECT_EQ(rows, kListFriends) << "list " << n << " reported saved";
    } else {
      // The kill may come after the commit but before the report, so a full list is as good as
      // none. A number in between would mean the list was not saved in one transaction.
      EXPECT_TRUE(rows == 0 || rows == kListFriends) << "list " << n << " has " << rows << " rows";
    }
  }
  // With nothing reported saved the shared friends may not exist yet, and rbegin() of an empty set
  // must not be read.
  if (saved.empty()) return;
  EXPECT_EQ(db.exec_scalar("SELECT count(*) FROM friend_info WHERE platform = 0"), kListFriends);
  EXPECT_EQ(db.exec_scalar("SELECT count(DISTINCT money) FROM friend_info WHERE platform = 0"), 1);
  // The set is ordered, so rbegin() is the newest reported list. The money may be higher: with 4
  // reported and 5 committed but unreported, it is 5.
  EXPECT_GE(db.exec_scalar("SELECT min(money) FROM friend_info WHERE platform = 0"), *saved.rbegin());
}

// rfind from position 0 matches only at the start of the line: "saved 12" with "saved " gives 12.
// 0 means another kind of line, so list numbers have to start at 1.
int list_number(const std::string& line, const std::string& word) {
  return line.rfind(word, 0) == 0 ? std::stoi(line.substr(word.size())) : 0;
}

TEST(farm_store_kill, killed_while_saving_lists_leaves_every_saved_list_whole) {
  test_support::temp_folder root;
  const std::string path = root.path() + "/farm.db";
  const std::string peer = test_support::binary_folder() + "/farm_saver_peer";
  std::set<int> saved;
  int last_started = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Goes on after the last list seen starting, in the same file, so the lists of earlier rounds
    // are not written again and are checked anew after each kill.
    test_support::running_child saver(peer, {path, std::to_string(last_started + 1)});
    // A few lists go through; the kill comes while the next one is being
    // saved: at once, or a little later into it.
    int saved_now = 0;
    for (;;) {
      const std::string line = saver.read_line();
      // An empty line means the child's output has ended, which must not happen before the kill.
      ASSERT_FALSE(line.empty()) << "the saver ended on its own";
      if (const int n = list_number(line, "saved ")) {
        saved.insert(n);
        ++saved_now;
      } else if (const int n = list_number(line, "saving ")) {
        last_started = n;
        // Left only on a "saving" line, when the peer has announced a list and is about to save it
        // or already doing so.
        if (saved_now >= 3) break;
      }
    }
    // Rounds 0 and 3 kill at once; rounds 1, 2, 4 and 5 wait 150, 300, 600 and 750 microseconds,
    // so the kill lands at different points of the save.
    if (round % 3 != 0) std::this_thread::sleep_for(std::chrono::microseconds(150 * round));
    saver.send_signal(SIGKILL);
    EXPECT_EQ(saver.finish(), -1);
    // Lines written before the kill can still be waiting in the pipe. A "saved" among them is a
    // promise too, so that list joins the set before the file is checked.
    for (std::string line = saver.read_line(); !line.empty(); line = saver.read_line()) {
      if (const int n = list_number(line, "saved ")) saved.insert(n);
    }
    expect_whole_lists(path, saved, last_started);
  }
  // Six rounds with at least three reported lists each.
  EXPECT_GE(saved.size(), 18u);
}

}  // namespace
