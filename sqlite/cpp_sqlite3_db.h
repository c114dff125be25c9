// One connection to an SQLite database file: open it, test for a table, run
// statements and queries, compile statements whose values are bound as
// parameters. Every failure throws CppSQLite3Exception.
//
// A connection waits up to busy_timeout_ms for a lock that another
// connection or process holds before it gives up with SQLITE_BUSY, so two
// processes may use one database file.
//
// Not thread-safe: callers serialise the use of one connection (the stores
// built on it hold a lock of their own). Not copyable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sqlite/cpp_sqlite3_query.h"
#include "sqlite/cpp_sqlite3_statement.h"

class SQLITE_WRAPPER_API CppSQLite3DB {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 60000;

  CppSQLite3DB();
  // Closes the database.
  virtual ~CppSQLite3DB();
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

  // Opens the database file at the UTF-8 `path`, creating it when missing,
  // and sets the busy time-out. A connection already open is closed first.
  void open(const std::string& path);
  // Closes the connection (nothing happens when none is open).
  void close();
  bool is_open() const { return db_ != nullptr; }

  // True when sqlite_master holds a table named `table` (bound, never
  // pasted into the SQL).
  bool table_exists(const std::string& table);
  // Runs the statements of `sql` (usually one) and returns the number of
  // rows the last one changed.
  int exec_dml(const std::string& sql);
  // Runs a query and returns the cursor on its first row.
  CppSQLite3Query exec_query(const std::string& sql);
  // The first column of the first row as an integer (0 for NULL). Throws
  // "Invalid scalar query" when the query yields no row or no column.
  int exec_scalar(const std::string& sql);
  // Prepares one statement for binding and running.
  CppSQLite3Statement compile_statement(const std::string& sql);
  // The statement of `sql` prepared on its first use on this connection and
  // kept for the next ones, for a statement that runs again and again (one
  // prepare instead of one per run). Bind every value before each run; a
  // query's cursor is valid until the statement runs again or is reset.
  // The reference stays valid until the connection closes, which finalises
  // the kept statements.
  CppSQLite3Statement& cached_statement(std::string_view sql);

  void set_busy_timeout(int timeout_ms);
  // The rowid of the last row this connection inserted.
  std::int64_t last_row_id() const;

 private:
  sqlite3* checked_db() const;
  sqlite3_stmt* prepare(const std::string& sql);

  sqlite3* db_ = nullptr;
  int busy_timeout_ms_ = kDefaultBusyTimeoutMs;
  // The statements of cached_statement, by their SQL text.
  std::map<std::string, CppSQLite3Statement, std::less<>> cached_;
};
