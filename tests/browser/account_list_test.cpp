// The managed accounts file: its operations, its JSON form and coercions,
// the damaged-file rescue, its mode, and two processes changing it at once.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "browser/account_info.h"
#include "browser/tarvin_env.h"
#include "browser_test_env.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;

// A filled record, new on each call, so a test may change one without touching another. The
// picture address is derived from `qq`, which keeps records of different accounts distinct.
orvia::account_info::sptr account(const std::wstring& qq, std::int64_t uid, const std::wstring& name = L"名字") {
  orvia::account_info::sptr record(new orvia::account_info);
  record->qq = qq;
  record->uid = uid;
  record->pwd = L"cGFzcw==";
  record->name = name;
  record->headpic = L"http://head/" + qq;
  record->lasttime = 1300000000;
  return record;
}

// Gives each test an accounts file in a temporary folder of its own. The tests mostly build a new
// account_list for each operation, so what they see has gone through the file and not just through
// memory.
class account_list_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root.path() + "/conf");
    path = root.path() + "/conf/qqfarm_accounts.json";
  }
  std::wstring wpath() const { return wide(path); }
  // Loads the file afresh and lists its entries in order as "qq:uid " with a space after each, so
  // two entries read "111:1 222:2 ".
  std::string qq_order() {
    orvia::account_list list(wpath());
    std::string order;
    for (const auto& entry : list.entries()) order += narrow(entry->qq) + ":" + std::to_string(entry->uid) + " ";
    return order;
  }
  void write(const std::string& text) {
    // Binary mode and an explicit length keep the bytes exactly as given, including a zero byte in
    // the middle.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  test_support::temp_folder root;
  std::string path;
};

TEST_F(account_list_test, upserts_keep_the_order_added_and_replace_in_place) {
  EXPECT_TRUE(orvia::account_list(wpath()).upsert(account(L"111", 1)));
  EXPECT_TRUE(orvia::account_list(wpath()).upsert(account(L"222", 2)));
  EXPECT_TRUE(orvia::account_list(wpath()).upsert(account(L"333", 3)));
  EXPECT_EQ(qq_order(), "111:1 222:2 333:3 ");
  // The same qq with uid 9 takes over the first place; it is not appended after 333.
  EXPECT_TRUE(orvia::account_list(wpath()).upsert(account(L"111", 9, L"新名")));
  EXPECT_EQ(qq_order(), "111:9 222:2 333:3 ");
  EXPECT_EQ(orvia::account_list(wpath()).find(L"111")->name, L"新名");
}

TEST_F(account_list_test, erasing_an_unknown_qq_rewrites_the_file_unchanged) {
  orvia::account_list(wpath()).upsert(account(L"111", 1));
  orvia::account_list(wpath()).upsert(account(L"222", 2));
  const std::string before = test_support::read_file(path);
  // Removing an entry that is not there counts as success. False is kept for a list that cannot be
  // saved, as the tests further down show.
  EXPECT_TRUE(orvia::account_list(wpath()).remove(L"999"));
  EXPECT_EQ(test_support::read_file(path), before);
}

TEST_F(account_list_test, removing_the_last_entry_leaves_a_zero_byte_file_that_loads_empty) {
  orvia::account_list(wpath()).upsert(account(L"111", 1));
  EXPECT_TRUE(orvia::account_list(wpath()).remove(L"111"));
  ASSERT_TRUE(fs::exists(path));
  // An empty list is stored as no bytes at all, not as "[]".
  EXPECT_EQ(fs::file_size(path), 0u);
  orvia::account_list list(wpath());
  // Loading must therefore take zero bytes for an empty list. Treating them as damage would move
  // the file aside after each removal of a last account.
  EXPECT_FALSE(list.damaged());
  EXPECT_TRUE(list.entries().empty());
  EXPECT_EQ(list.to_json_array(), L"");
}

TEST_F(account_list_test, duplicates_find_takes_the_later_while_upsert_and_erase_take_the_earlier) {
  // The file starts as 7:1, 8:2, 7:3, with qq 7 stored twice under different uids.
  write(R"([ {"qq": "7", "uid": 1}, {"qq": "8", "uid": 2}, {"qq": "7", "uid": 3} ])");
  EXPECT_EQ(orvia::account_list(wpath()).find(L"7")->uid, 3);
  // The upsert turns 7:1 into 7:10 and leaves 7:3 alone, so a find afterwards would still give uid
  // 3.
  EXPECT_TRUE(orvia::account_list(wpath()).upsert(account(L"7", 10)));
  EXPECT_EQ(qq_order(), "7:10 8:2 7:3 ");
  // erase matches by qq: this record has no uid set, and still 7:10, the earlier of the two, goes.
  orvia::account_info only;
  only.qq = L"7";
  EXPECT_TRUE(orvia::account_list(wpath()).erase(only));
  EXPECT_EQ(qq_order(), "8:2 7:3 ");
  // A miss yields an empty record rather than a null pointer, so callers tell it by the empty qq.
  EXPECT_EQ(orvia::account_list(wpath()).find(L"nobody")->qq, L"");
}

TEST_F(account_list_test, members_of_the_other_kind_are_coerced) {
  struct row {
    const char* member_json;
    std::int64_t uid;
    std::wstring qq;
    int lasttime;
    std::wstring name;
  };
  // Text gives its leading digits ("12abc" becomes 12, "none" becomes 0), 7.9 is cut to 7, true
  // counts as 1 and null as empty text. 99999999999 does not fit an int and is held at 2147483647,
  // while uid keeps 5000000000 whole. A member left out of the JSON gets 0 or empty text.
  const row rows[] = {
      {R"("uid": "42", "qq": 12345)", 42, L"12345", 0, L""},
      {R"("uid": 5000000000, "qq": "5000000001")", 5000000000LL, L"5000000001", 0, L""},
      {R"("uid": "12abc", "lasttime": "7x", "name": 3)", 12, L"", 7, L"3"},
      {R"("uid": 7.9, "lasttime": true, "name": null)", 7, L"", 1, L""},
      {R"("uid": "none", "lasttime": 99999999999, "name": "农场")", 0, L"", 2147483647, L"农场"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.member_json);
    write(std::string("[{") + r.member_json + "}]");
    orvia::account_list list(wpath());
    // Stops the test before the first entry is read from an empty list.
    ASSERT_EQ(list.entries().size(), 1u);
    const auto& entry = *list.entries()[0];
    EXPECT_EQ(entry.uid, r.uid);
    EXPECT_EQ(entry.qq, r.qq);
    EXPECT_EQ(entry.lasttime, r.lasttime);
    EXPECT_EQ(entry.name, r.name);
  }
}

TEST_F(account_list_test, file_is_the_styled_array_with_64_bit_numbers_and_mode_0600) {
  orvia::account_list(wpath()).upsert(account(L"5000000001", 5000000000LL, L"小明"));
  // jsoncpp keeps an object's members sorted by name, which fixes their order here. The uid is
  // larger than 32 bits can hold and must appear as a plain integer, without an exponent or a
  // fraction.
  EXPECT_EQ(test_support::read_file(path),
            "[\n"
            "   {\n"
            "      \"headpic\" : \"http://head/5000000001\",\n"
            "      \"lasttime\" : 1300000000,\n"
            // jsoncpp writes letters beyond ASCII as \u escapes.
            "      \"name\" : \"\\u5c0f\\u660e\",\n"
            "      \"pwd\" : \"cGFzcw==\",\n"
            "      \"qq\" : \"5000000001\",\n"
            "      \"uid\" : 5000000000\n"
            "   }\n"
            "]\n");
  // The owner may read and write the file, and nobody else has access.
  EXPECT_EQ(test_support::file_mode(path), 0600u);
}

TEST_F(account_list_test, one_account_round_trips_through_its_json_text) {
  // The quotes inside the name have to be escaped on the way out and restored on the way back.
  const auto original = account(L"123", 77, L"农场 \"主\"");
  orvia::account_info copy;
  ASSERT_TRUE(copy.from_json(original->to_json()));
  EXPECT_EQ(copy.qq, original->qq);
  EXPECT_EQ(copy.uid, 77);
  EXPECT_EQ(copy.name, original->name);
  EXPECT_EQ(copy.pwd, original->pwd);
  EXPECT_EQ(copy.headpic, original->headpic);
  EXPECT_EQ(copy.lasttime, original->lasttime);
  orvia::account_info untouched;
  untouched.qq = L"keep";
  // "[1,2]" and "\"text\"" are valid JSON but not objects, so they are refused like broken text. A
  // refused text must leave the record as it was.
  for (const wchar_t* text : {L"not json", L"[1,2]", L"\"text\"", L""}) {
    EXPECT_FALSE(untouched.from_json(text));
    EXPECT_EQ(untouched.qq, L"keep");
  }
}

TEST_F(account_list_test, damaged_file_is_moved_aside_and_never_overwritten_with_an_empty_list) {
  // In turn: an array cut short, an object where the array belongs, an array of numbers, null, and
  // a zero byte inside the brackets. The last one needs its length of 3, since a plain literal
  // would end at the zero byte.
  const std::string damaged[] = {"[{\"qq\": \"1\"", "{\"qq\": \"1\"}", "[1, 2]", "null", std::string("[\0]", 3)};
  for (const auto& text : damaged) {
    SCOPED_TRACE(text);
    // Empties the folder, so the count below sees the rescued copy of this round alone.
    for (const auto& entry : fs::directory_iterator(root.path() + "/conf")) fs::remove(entry.path());
    write(text);
    {
      orvia::account_list list(wpath());
      EXPECT_TRUE(list.damaged());
      // The list object stays damaged even though the file has been moved away. Writing from it
      // would store a list that lacks the accounts it failed to read.
      EXPECT_FALSE(list.upsert(account(L"111", 1)));
      EXPECT_FALSE(list.save());
    }
    // The damaged text is kept beside, whole; nothing replaced it.
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(root.path() + "/conf")) {
      // The rescued copy's name goes on after this prefix, so it is matched by its beginning.
      if (entry.path().filename().string().rfind("qqfarm_accounts.json.damaged.", 0) == 0) {
        EXPECT_EQ(test_support::read_file(entry.path().string()), text);
        ++kept;
      }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_FALSE(fs::exists(path));
    // The next operation starts from a missing file.
    EXPECT_TRUE(orvia::account_list(wpath()).upsert(account(L"222", 2)));
    // The new file holds 222 alone: the 111 refused above left no trace.
    EXPECT_EQ(qq_order(), "222:2 ");
  }
}

TEST_F(account_list_test, failed_save_returns_false) {
  // The list itself can be built for a folder that does not exist; it is the save inside upsert
  // that fails, and it does not create the folder.
  orvia::account_list list(wide(root.path() + "/no such folder/qqfarm_accounts.json"));
  EXPECT_FALSE(list.upsert(account(L"111", 1)));
  EXPECT_FALSE(fs::exists(root.path() + "/no such folder"));
}

TEST_F(account_list_test, two_processes_of_200_upserts_each_leave_400_entries) {
  // Each peer process gets the file, a prefix for its account names and the number of upserts.
  const std::string peer = test_support::binary_folder() + "/accounts_peer";
  {
    test_support::running_child first(peer, {path, "a", "200"});
    test_support::running_child second(peer, {path, "b", "200"});
    // Both children are started before either is waited for, so their upserts can overlap.
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
  }
  orvia::account_list list(wpath());
  EXPECT_FALSE(list.damaged());
  // If one process could save between the other's load and save, its entry would be overwritten
  // and fewer than 400 would remain.
  ASSERT_EQ(list.entries().size(), 400u);
  for (const char* prefix : {"a", "b"}) {
    for (int n = 0; n < 200; ++n) {
      const std::wstring qq = wide(std::string(prefix) + "-" + std::to_string(n));
      // find returns an empty record on a miss, so comparing the qq also proves that the entry is
      // there.
      EXPECT_EQ(list.find(qq)->qq, qq);
    }
  }
}

TEST_F(account_list_test, account_save_puts_it_into_the_environments_accounts_file) {
  // Clears what was published before, so the path depends only on the values set here.
  clear_published();
  publish_conf(wide(root.path() + "/home"), wide(root.path() + "/install"));
  publish_user(55);
  orvia::tarvin_env::ins()->init_start(farm_account(L"12345"), nullptr);
  auto record = account(L"999", 9);
  // The record is given no path: save finds the file through the environment, in a folder named
  // after user 55.
  EXPECT_TRUE(record->save());
  const std::string file = root.path() + "/home/conf/55/kestin/qqfarm_accounts.json";
  {
    orvia::account_list list(wide(file));
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0]->qq, L"999");
  }
  // A list built without a path must settle on the same file, or accounts saved by a record would
  // not show up in it.
  EXPECT_EQ(orvia::account_list().path(), wide(file));
}

}  // namespace
