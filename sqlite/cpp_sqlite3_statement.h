// A prepared statement with parameters bound by position (1 first), run as a
// change (exec_dml) or as a query (exec_query) as often as needed; every run
// starts from the beginning with the values bound last. Values never enter
// the SQL text. Move-only; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sqlite/cpp_sqlite3_query.h"

class SQLITE_WRAPPER_API CppSQLite3Statement {
 public:
  CppSQLite3Statement() = default;
  // Takes a freshly prepared statement of `db` (finalised when the last
  // holder, this or a query it gave, lets go).
  CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement);
  CppSQLite3Statement(CppSQLite3Statement&&) noexcept = default;
  CppSQLite3Statement& operator=(CppSQLite3Statement&&) noexcept = default;
  CppSQLite3Statement(const CppSQLite3Statement&) = delete;
  CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;

  // Each ends a run in progress (a cursor of exec_query) and throws
  // CppSQLite3Exception for a position the statement lacks.
  void bind(int position, const std::string& text);
  // Binds the bytes of `text` without copying them: every run reads them
  // where they lie. They must outlive every step of the statement until
  // the position is bound anew (or the statement is finalised), so bind
  // this way only a buffer that outlives the runs, such as a row's texts
  // held around its exec_dml. An empty view binds the empty text, never
  // NULL.
  void bind_static(int position, std::string_view text);
  // A null `text` binds NULL.
  void bind(int position, const char* text);
  void bind(int position, int value);
  void bind(int position, std::int64_t value);
  void bind_null(int position);

  // Runs the statement to its end and returns the number of rows it changed.
  int exec_dml();
  // Runs the statement and returns the cursor on its first row. The cursor
  // is valid until the statement runs again or a value is bound.
  CppSQLite3Query exec_query();

  // Forgets the run in progress; the bound values stay.
  void reset();
  // Lets go of the prepared statement.
  void finalize();
  // False for a default-constructed or finalised statement.
  bool is_prepared() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* checked() const;
  sqlite3_stmt* ready_to_bind() const;
  void check_bind(int rc) const;

  sqlite3* db_ = nullptr;
  std::shared_ptr<sqlite3_stmt> statement_;
};
