/*
 * Runs the SQLite wrapper against real database files and checks results, error texts, binding,
 * statement reuse and locking between processes. The fixture gives each test a fresh folder with
 * one open database and an empty table t. Tests then work through that connection directly,
 * through statements compiled on it, or through its cached statements. Failures arrive as
 * CppSQLite3Exception, which a helper turns into a value so that tables of cases can compare code
 * and text. Tests that close the connection must open it again before using it further.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "sqlite/cpp_sqlite3_db.h"
#include "tests/support/child_process.h"

namespace {

class sqlite_wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    db.open(path());
    db.exec_dml("create table t(id integer primary key autoincrement, who varchar(30), n int, big int);");
  }
  std::string path() const { return folder.path() + "/store.db"; }

  // Declared before db so that it is destroyed after it: the connection is gone before the folder
  // and its file are removed.
  test_support::temp_folder folder;
  CppSQLite3DB db;
};

// What `call` threw, or nothing.
std::optional<CppSQLite3Exception> failure_of(const std::function<void()>& call) {
  // The exception is returned as a copy and outlives the handler. An exception of another type is
  // not caught here and fails the test.
  try {
    call();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  return std::nullopt;
}

TEST_F(sqlite_wrapper, open_creates_a_missing_file_and_table_exists_sees_its_tables) {
  // Creating the table in SetUp has already written to the file, so it cannot be empty.
  EXPECT_NE(test_support::read_file(path()), "");
  EXPECT_TRUE(db.table_exists("t"));
  EXPECT_FALSE(db.table_exists("u"));
  // The name is bound, so a name that reads like SQL is only a name.
  EXPECT_FALSE(db.table_exists("t' or '1'='1"));
}

TEST_F(sqlite_wrapper, failing_operations_raise_the_designed_errors) {
  struct error_case {
    const char* what;
    std::function<void()> call;
    int code;
    std::string message;
  };
  // The cases share one database and their order matters: the scalar query needs t still empty,
  // the unknown column case then inserts a row, and the last case closes the connection.
  const error_case cases[] = {
      {"missing table", [&] { db.exec_query("select * from missing;"); }, 1, "no such table: missing"},
      {"bad SQL", [&] { db.exec_dml("selec 1;"); }, 1, "near \"selec\": syntax error"},
      {"scalar on an empty result", [&] { db.exec_scalar("select n from t;"); }, CPPSQLITE_ERROR,
       "Invalid scalar query"},
      {"unknown column",
       [&] {
         db.exec_dml("insert into t(who) values('a');");
         db.exec_query("select * from t;").get_string_field("nothing");
       },
       CPPSQLITE_ERROR, "Invalid field name requested"},
      {"closed database",
       [&] {
         db.close();
         db.exec_scalar("select 1;");
       },
       CPPSQLITE_ERROR, "Database not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CppSQLite3Exception> e = failure_of(c.call);
    // Must stop the test here, as the next lines read through e.
    ASSERT_TRUE(e.has_value()) << "no exception";
    EXPECT_EQ(e->error_code(), c.code);
    EXPECT_EQ(std::string(e->error_message()), c.message);
  }
}

TEST_F(sqlite_wrapper, exception_text_names_the_code) {
  try {
    db.exec_scalar("select n from t;");
    FAIL();
  } catch (const CppSQLite3Exception& e) {
    // An error raised by the wrapper itself carries its name, number and message but no file,
    // unlike the SQLite errors in the next test.
    EXPECT_STREQ(e.what(), "CPPSQLITE_ERROR[1000]: Invalid scalar query");
  }
}

TEST_F(sqlite_wrapper, a_failure_of_the_database_names_its_file) {
  struct file_case {
    const char* what;
    std::function<void()> call;
    std::string said;
  };
  // SQLite creates a missing file but not missing folders, so opening this path fails with code
  // 14.
  const std::string missing_folder = folder.path() + "/no/such/folder/x.db";
  const file_case cases[] = {
      {"a statement", [&] { db.exec_dml("insert into missing values(1);"); },
       "SQLITE_ERROR[1]: no such table: missing (file: " + path() + ")"},
      {"a query", [&] { db.exec_query("select * from missing;"); },
       "SQLITE_ERROR[1]: no such table: missing (file: " + path() + ")"},
      {"a database that cannot open", [&] { CppSQLite3DB().open(missing_folder); },
       "SQLITE_CANTOPEN[14]: unable to open database file (file: " + missing_folder + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CppSQLite3Exception> e = failure_of(c.call);
    ASSERT_TRUE(e.has_value()) << "no exception";
    EXPECT_EQ(std::string(e->what()), c.said);
  }
}

TEST_F(sqlite_wrapper, bound_values_come_back_exactly_and_nulls_give_the_defaults) {
  CppSQLite3Statement insert = db.compile_statement("insert into t(who, n, big) values(?, ?, ?);");
  // Holds both kinds of quote, SQL text and a three-byte UTF-8 character. Pasted into the
  // statement it would break it; bound, it must come back byte for byte.
  const std::string tricky = "O'Brien\"; drop table t; --\xE4\xB8\xAD";
  insert.bind(1, tricky);
  insert.bind(2, -7);
  // Above 2147483647, so it would not survive a pass through a 32-bit int.
  insert.bind(3, std::int64_t{4102444800});
  EXPECT_EQ(insert.exec_dml(), 1);
  // The statement is bound again right after its run, with no reset by the caller.
  insert.bind(1, static_cast<const char*>(nullptr));  // a null text is NULL
  insert.bind_null(2);
  insert.bind_null(3);
  EXPECT_EQ(insert.exec_dml(), 1);
  EXPECT_EQ(db.last_row_id(), 2);

  CppSQLite3Query rows = db.exec_query("select * from t order by id;");
  ASSERT_FALSE(rows.eof());
  EXPECT_EQ(rows.get_string_field("who"), tricky);
  EXPECT_EQ(rows.get_int_field("n"), -7);
  EXPECT_EQ(rows.get_int64_field("big"), 4102444800);
  rows.next_row();
  ASSERT_FALSE(rows.eof());
  EXPECT_TRUE(rows.field_is_null("who"));
  // The default stands in only for NULL; the first row's values were returned without one.
  EXPECT_EQ(rows.get_string_field("who", "none"), "none");
  EXPECT_EQ(rows.get_int_field("n", 42), 42);
  rows.next_row();
  EXPECT_TRUE(rows.eof());
  EXPECT_EQ(db.exec_scalar("select count(*) from t;"), 2);
}

TEST_F(sqlite_wrapper, bind_static_reads_the_bytes_where_they_lie_at_each_run) {
  CppSQLite3Statement insert = db.compile_statement("insert into t(who, n) values(?, ?);");
  std::string buffer = "first";
  insert.bind_static(1, buffer);
  insert.bind(2, 1);
  insert.exec_dml();
  // Both words have five letters, so the string keeps its storage and the bound address stays
  // valid. Parameter 1 is not bound again: the second run finds "later" through the first binding.
  // A buffer bound this way must stay alive and in place until the last run that uses it.
  buffer.replace(0, buffer.size(), "later");  // same room: no copy was taken
  insert.bind(2, 2);
  insert.exec_dml();
  // The length is given explicitly so that the zero and the b after it belong to the text.
  const std::string with_zero("a\0b", 3);
  insert.bind_static(1, with_zero);
  insert.bind(2, 3);
  insert.exec_dml();
  // An empty view has a null data pointer, which SQLite itself would bind as NULL; the wrapper has
  // to store an empty text instead.
  insert.bind_static(1, std::string_view());
  insert.bind(2, 4);
  insert.exec_dml();
  // The statement has two parameters, so index 3 is out of range.
  EXPECT_THROW(insert.bind_static(3, buffer), CppSQLite3Exception);

  // Should a text have been stored as NULL, the default "NULL" and none = 1 would both show it.
  CppSQLite3Query rows = db.exec_query("select who, who is null as none from t order by n;");
  const std::string expected[] = {"first", "later", with_zero, ""};
  for (const std::string& who : expected) {
    ASSERT_FALSE(rows.eof());
    EXPECT_EQ(rows.get_string_field("who", "NULL"), who);
    EXPECT_EQ(rows.get_int_field("none"), 0);  // the empty view is a text, not NULL
    rows.next_row();
  }
  EXPECT_TRUE(rows.eof());
}

TEST_F(sqlite_wrapper, statement_reruns_as_a_query_with_new_values) {
  // One exec_dml call runs both statements in the string.
  db.exec_dml("insert into t(who, n) values('a', 1); insert into t(who, n) values('b', 2);");
  CppSQLite3Statement select = db.compile_statement("select who from t where n = ?;");
  for (const auto& [n, who] : {std::pair{1, "a"}, std::pair{2, "b"}}) {
    select.bind(1, n);
    // SQLite refuses new bindings while a statement stands on a row, so the second pass works only
    // if the statement was reset after the first.
    CppSQLite3Query row = select.exec_query();
    ASSERT_FALSE(row.eof());
    EXPECT_EQ(row.get_string_field("who"), who);
  }
  EXPECT_THROW(select.bind(2, 5), CppSQLite3Exception);
}

TEST_F(sqlite_wrapper, cached_statement_is_prepared_once_per_connection) {
  const char insert[] = "insert into t(who, n) values(?, ?);";
  CppSQLite3Statement& first = db.cached_statement(insert);
  // The copy lies at another address, so getting the same statement back shows that the SQL text
  // is the key, not the pointer.
  EXPECT_EQ(&db.cached_statement(std::string(insert)), &first);
  EXPECT_NE(&db.cached_statement("select count(*) from t;"), &first);
  for (int n = 1; n <= 3; ++n) {
    CppSQLite3Statement& statement = db.cached_statement(insert);
    statement.bind(1, "w" + std::to_string(n));
    statement.bind(2, n);
    EXPECT_EQ(statement.exec_dml(), 1);
  }
  EXPECT_EQ(db.exec_scalar("select sum(n) from t where who like 'w%';"), 6);
  // Closing finalises the kept statements: the next use prepares on the
  // connection open then, so rows go to that file.
  const std::string other = folder.path() + "/other.db";
  // From here on first refers to a finalised statement and must not be used.
  db.close();
  EXPECT_THROW(db.cached_statement(insert), CppSQLite3Exception);
  db.open(other);
  db.exec_dml("create table t(id integer primary key autoincrement, who varchar(30), n int, big int);");
  CppSQLite3Statement& again = db.cached_statement(insert);
  again.bind(1, "x");
  again.bind(2, 10);
  again.exec_dml();
  EXPECT_EQ(db.exec_scalar("select sum(n) from t;"), 10);
  // Opened without a close before it, the connection moves back to the first file. The sum is
  // still 1 + 2 + 3 = 6, so the row with 10 went only to the other file.
  db.open(path());
  EXPECT_EQ(db.exec_scalar("select sum(n) from t;"), 6);
}

TEST_F(sqlite_wrapper, exec_dml_reports_the_changed_rows) {
  db.exec_dml("insert into t(n) values(1); insert into t(n) values(1); insert into t(n) values(2);");
  // Counts the rows the update matched: two of the three have n = 1.
  EXPECT_EQ(db.exec_dml("update t set who = 'x' where n = 1;"), 2);
  EXPECT_EQ(db.exec_dml("delete from t;"), 3);
}

TEST_F(sqlite_wrapper, two_processes_write_one_file_through_the_busy_timeout) {
  // The fixture lets go of the file, leaving the two peers to compete only with each other.
  db.close();
  const std::string peer = test_support::binary_folder() + "/sqlite_peer";
  {
    test_support::running_child first(peer, {path(), "300"});
    // Started before the first is waited for, so that their writes overlap. A peer that gives up
    // on a lock exits with 1, and a lost row would make the total less than 300 + 300.
    test_support::running_child second(peer, {path(), "300"});
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
  }
  db.open(path());
  EXPECT_EQ(db.exec_scalar("select count(*) from t;"), 600);
}

}  // namespace
