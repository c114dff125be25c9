// The notice store of the line under test (line_under_test.h of the test
// binary's folder): both lines keep one table with one format.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "bus/notice/notice_clock.h"
#include "line_under_test.h"
#include "tests/support/child_process.h"

namespace {

using orvia::notice_msg;
using orvia::notice_msg_list;
using orvia::notice_store_svc;

// Drives the notice store through its own calls while a second SQLite connection reads, or
// damages, the rows underneath. A fresh fixture gives each test its own temporary folder and
// database file; the store is made on the first use of store(), with its clock pinned to the
// constant below so that expiry limits are exact to the second. Notices go in through add and come
// back through list, which titles() reduces to the titles of one page. The second connection only
// opens the file, so the store has to come first for the table to exist.
constexpr std::int64_t kNow = 1700000000;  // 2023-11-14 22:13:20 UTC

class notice_store : public ::testing::Test {
 protected:
  std::string path() const { return folder.path() + "/notice_msg.db"; }
  // Made on first use, so a test can reset store_ and get a new store on the same file, again with
  // the pinned clock.
  notice_store_svc& store() {
    if (!store_) {
      store_ = std::make_unique<notice_store_svc>(path(), nullptr);
      store_->set_clock([] { return kNow; });
    }
    return *store_;
  }
  // The rows as a second connection reads them.
  CppSQLite3DB& raw() {
    if (!raw_.is_open()) raw_.open(path());
    return raw_;
  }
  // Fills a new list on each call because list appends. It also expects success, so tests of
  // refused pages call list directly.
  std::vector<std::wstring> titles(int page, int page_size, notice_msg::notice_type type = notice_msg::all_notices) {
    auto out = boost::make_shared<notice_msg_list>();
    EXPECT_TRUE(store().list(out, page, page_size, type));
    std::vector<std::wstring> result;
    for (const auto& notice : *out) result.push_back(notice->title);
    return result;
  }

  // Declared first and therefore destroyed last: both connections are closed before the folder
  // goes.
  test_support::temp_folder folder;
  std::unique_ptr<notice_store_svc> store_;
  CppSQLite3DB raw_;
};

TEST_F(notice_store, schema_text_in_sqlite_master_equals_the_designed_statement) {
  // Called only to create the database and its table before raw() opens the file.
  store();
  CppSQLite3Query query = raw().exec_query("select sql from sqlite_master where name = 'notice_msg';");
  ASSERT_FALSE(query.eof());
  // sqlite_master keeps the statement as given, but for the first two
  // keywords, which SQLite writes in capitals, and the final ";".
  EXPECT_EQ(query.get_string_field("sql"),
            "CREATE TABLE notice_msg(  id integer  primary key autoincrement,`from` varchar(30) ,level int,title "
            "varchar(255),content text,occur_time int,isread int NOT NULL DEFAULT 0,status int NOT NULL DEFAULT 0 )");
}

TEST_F(notice_store, reopening_keeps_the_table_and_its_rows) {
  store().add(line_test::make_notice(kNow, L"cube", L"kept").get());
  // Destroying the store ends its connection; the next store() opens a file that already holds the
  // table, which must be neither an error nor a reason to recreate it.
  store_.reset();
  EXPECT_EQ(store().get_total_cnt(notice_msg::all_notices), 1);
  EXPECT_EQ(titles(1, 10), std::vector<std::wstring>{L"kept"});
}

TEST_F(notice_store, texts_are_stored_as_base64_of_their_utf8_bytes) {
  store().add(line_test::make_notice(kNow, L"brenmar", L"abc", L"").get());
  store().add(line_test::make_notice(kNow, L"\u4e2d", L"\u4e2d\u6587", L"x").get());
  CppSQLite3Query rows = raw().exec_query("select * from notice_msg order by id;");
  // The three bytes of "abc" make exactly four base64 characters, so there is no padding.
  EXPECT_EQ(rows.get_string_field("title"), "YWJj");
  EXPECT_EQ(rows.get_string_field("content"), "");
  // The sender is the exception: it is stored as plain UTF-8, not as base64.
  EXPECT_EQ(rows.get_string_field("from"), "brenmar");
  EXPECT_EQ(rows.get_int_field("level"), 3);
  // The -1 is what a NULL field would read as, so a 0 here was really stored by the column's
  // default.
  EXPECT_EQ(rows.get_int_field("isread", -1), 0);
  EXPECT_EQ(rows.get_int_field("status", -1), 0);
  rows.next_row();
  // Two characters of three UTF-8 bytes each, E4 B8 AD and E6 96 87, give six bytes and so eight
  // base64 characters.
  EXPECT_EQ(rows.get_string_field("title"), "5Lit5paH");
  EXPECT_EQ(rows.get_string_field("from"), "\xE4\xB8\xAD");
}

TEST_F(notice_store, chinese_title_comes_back_exactly) {
  // The last character lies above U+FFFF: it takes four bytes in UTF-8, and two units where
  // wchar_t has 16 bits.
  const std::wstring title = L"\u7cfb\u7edf\u5347\u7ea7\u63d0\u9192\uff1a\u65b0\u7248\u672c 2.0 \U0001F600";
  const std::wstring content = L"\u8bf7\u70b9\u51fb\u8fd9\u91cc\u5347\u7ea7";
  store().add(line_test::make_notice(kNow, L"\u52a9\u624b", title, content).get());
  auto out = boost::make_shared<notice_msg_list>();
  ASSERT_TRUE(store().list(out, 1, 10, notice_msg::all_notices));
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0]->title, title);
  EXPECT_EQ((*out)[0]->content, content);
  EXPECT_EQ((*out)[0]->from, L"\u52a9\u624b");
  EXPECT_EQ((*out)[0]->level, 3);
  EXPECT_EQ((*out)[0]->occur_time, kNow);
}

TEST_F(notice_store, paging_25_notices_by_10_gives_10_10_5_0_newest_first) {
  // Each notice is one second younger than the one before and carries its number as title, so the
  // order can be read from the titles.
  for (int n = 0; n < 25; ++n) store().add(line_test::make_notice(kNow + n, L"cube", std::to_wstring(n)).get());
  std::vector<std::wstring> all;
  for (int page = 1; page <= 4; ++page) {
    const auto got = titles(page, 10);
    // Page 3 holds the 5 rows left after 20. Page 4 lies past the end, which is a success with no
    // rows, not a refusal.
    EXPECT_EQ(got.size(), page == 4 ? 0u : page == 3 ? 5u : 10u) << page;
    all.insert(all.end(), got.begin(), got.end());
  }
  ASSERT_EQ(all.size(), 25u);
  for (int n = 0; n < 25; ++n) EXPECT_EQ(all[n], std::to_wstring(24 - n));
}

TEST_F(notice_store, list_appends_and_refuses_pages_below_one) {
  store().add(line_test::make_notice(kNow, L"cube", L"a").get());
  auto out = boost::make_shared<notice_msg_list>();
  out->push_back(line_test::make_notice(1, L"x", L"before"));
  EXPECT_TRUE(store().list(out, 1, 10, notice_msg::all_notices));
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0]->title, L"before");
  // Pages count from 1 and a page needs at least one row; a refused call must leave the two
  // entries already in the list alone.
  for (const auto& [page, size] : {std::pair{0, 10}, std::pair{1, 0}, std::pair{-1, 5}, std::pair{1, -3}}) {
    EXPECT_FALSE(store().list(out, page, size, notice_msg::all_notices)) << page << "," << size;
  }
  EXPECT_EQ(out->size(), 2u);
}

TEST_F(notice_store, null_notice_and_null_list_are_refused) {
  EXPECT_FALSE(store().add(nullptr));
  EXPECT_EQ(store().get_total_cnt(notice_msg::all_notices), 0);
  store().add(line_test::make_notice(kNow, L"cube", L"a").get());
  EXPECT_FALSE(store().list(boost::shared_ptr<notice_msg_list>(), 1, 10, notice_msg::all_notices));
}

TEST_F(notice_store, same_second_rows_come_newest_id_first) {
  for (const wchar_t* title : {L"first", L"second", L"third"}) {
    store().add(line_test::make_notice(kNow, L"cube", title).get());
  }
  EXPECT_EQ(titles(1, 10), (std::vector<std::wstring>{L"third", L"second", L"first"}));
  // Page 2 of size 2 skips "third" and "second". Without the id as tie-breaker, rows of one second
  // could move between pages.
  EXPECT_EQ(titles(2, 2), (std::vector<std::wstring>{L"first"}));
}

TEST_F(notice_store, times_are_read_back_as_64_bit) {
  // Above 2147483647, the largest signed 32-bit value; cut to 32 bits it would come back as
  // -192522496.
  const std::int64_t after_2038 = 4102444800;  // 2100-01-01
  store().add(line_test::make_notice(after_2038, L"cube", L"late").get());
  auto out = boost::make_shared<notice_msg_list>();
  ASSERT_TRUE(store().list(out, 1, 1, notice_msg::all_notices));
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0]->occur_time, after_2038);
}

TEST_F(notice_store, page_arithmetic_cannot_overflow) {
  store().add(line_test::make_notice(kNow, L"cube", L"only").get());
  // The rows to skip are (INT_MAX - 1) * INT_MAX, about 4.6e18: far too large for an int, but
  // within 64 bits.
  EXPECT_TRUE(titles(INT_MAX, INT_MAX).empty());
  EXPECT_TRUE(titles(INT_MAX, 1).empty());
  EXPECT_EQ(titles(1, INT_MAX), std::vector<std::wstring>{L"only"});
}

TEST_F(notice_store, type_selects_rows_by_sender) {
  store().add(line_test::make_notice(kNow, L"brenmar", L"own").get());
  store().add(line_test::make_notice(kNow + 1, L"Brenmar", L"other case").get());
  store().add(line_test::make_notice(kNow + 2, L"cube", L"cube").get());
  struct row {
    int type;
    int count;
    std::vector<std::wstring> titles;
  };
  // Type 1 takes the exact sender "brenmar" and type 2 all the others, so "Brenmar" counts as
  // another sender. A value without a meaning of its own, such as 7, selects everything, as 0
  // does.
  const row rows[] = {
      {1, 1, {L"own"}},
      {2, 2, {L"cube", L"other case"}},
      {0, 3, {L"cube", L"other case", L"own"}},
      {7, 3, {L"cube", L"other case", L"own"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    const auto type = static_cast<notice_msg::notice_type>(r.type);
    EXPECT_EQ(store().get_total_cnt(type), r.count);
    EXPECT_EQ(titles(1, 10, type), r.titles);
  }
}

TEST_F(notice_store, expiry_by_days_at_the_boundary) {
  const std::int64_t day = 86400;
  // With a limit of one day the bound is kNow - 86400. Only rows strictly older go, so "boundary"
  // stays.
  for (const auto& [time, title] : {std::pair{kNow - day - 1, L"older"}, std::pair{kNow - day, L"boundary"},
                                    std::pair{kNow - day + 1, L"newer"}, std::pair{kNow, L"now"}}) {
    store().add(line_test::make_notice(time, L"cube", title).get());
  }
  // Zero or negative days are refused and delete nothing, rather than emptying the table.
  EXPECT_FALSE(store().clean_expire_data(0));
  EXPECT_FALSE(store().clean_expire_data(-5));
  EXPECT_EQ(store().get_total_cnt(notice_msg::all_notices), 4);
  EXPECT_TRUE(store().clean_expire_data(1));
  EXPECT_EQ(titles(1, 10), (std::vector<std::wstring>{L"now", L"newer", L"boundary"}));
  // The clock moves 13 days on. 14 days then reach back to kNow - 1 day, where "boundary" still
  // survives; 13 days reach back to kNow itself, which leaves only "now".
  store().set_clock([] { return kNow + 13 * 86400; });
  EXPECT_TRUE(store().clean_expire_data(14));
  EXPECT_EQ(store().get_total_cnt(notice_msg::all_notices), 3);
  EXPECT_TRUE(store().clean_expire_data(INT_MAX));  // a bound far in the past, no overflow
  EXPECT_TRUE(store().clean_expire_data(13));
  EXPECT_EQ(store().get_total_cnt(notice_msg::all_notices), 1);
}

TEST_F(notice_store, stored_texts_that_are_not_whole_base64_read_back_empty) {
  store().add(line_test::make_notice(kNow, L"cube", L"x").get());
  // Three characters are no whole base64 group of four. The row is changed behind the store's
  // back, and reading it must still succeed, with empty texts and level 0.
  raw().exec_dml("update notice_msg set title = 'YWJ', content = NULL, `from` = NULL, level = NULL;");
  auto out = boost::make_shared<notice_msg_list>();
  ASSERT_TRUE(store().list(out, 1, 1, notice_msg::all_notices));
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0]->title, L"");
  EXPECT_EQ((*out)[0]->content, L"");
  EXPECT_EQ((*out)[0]->from, L"");
  EXPECT_EQ((*out)[0]->level, 0);
}

TEST_F(notice_store, a_database_that_cannot_be_created_throws) {
  // SQLite creates a missing file but not the folders above it, so opening fails in the
  // constructor.
  EXPECT_THROW(notice_store_svc(folder.path() + "/missing/folder/notice_msg.db", nullptr), CppSQLite3Exception);
}

TEST(notice_types, name_their_shared_pointers) {
  // Checked while compiling: a changed pointer type breaks the build, not the run.
  static_assert(std::is_same_v<notice_msg::sptr, boost::shared_ptr<notice_msg>>);
  static_assert(std::is_same_v<notice_msg::wptr, boost::weak_ptr<notice_msg>>);
  static_assert(std::is_same_v<notice_store_svc::sptr, boost::shared_ptr<notice_store_svc>>);
  static_assert(std::is_same_v<notice_msg_list::value_type, notice_msg::sptr>);
  const notice_msg::sptr notice = line_test::make_notice(kNow, L"cube", L"t");
  EXPECT_EQ(notice->title, L"t");
}

TEST_F(notice_store, notice_built_with_the_current_time_is_stamped_now) {
  const std::int64_t before = orvia::notice_now();
  const auto notice = line_test::make_notice_now(L"now");
  EXPECT_GE(notice->occur_time, before);
  // Allows for the second changing between the two readings of the clock.
  EXPECT_LE(notice->occur_time, before + 1);
  EXPECT_GE(notice_msg().occur_time, before);
}

}  // namespace
