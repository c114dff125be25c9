// A cursor over the rows of one query: created on its first row by the
// database's or a statement's exec_query, stepped with next_row until eof.
// Fields are read by column name. Move-only; not thread-safe (the connection
// it came from must not be used by another thread meanwhile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sqlite/cpp_sqlite3_exception.h"

struct sqlite3;
struct sqlite3_stmt;

class SQLITE_WRAPPER_API CppSQLite3Query {
 public:
  // An empty cursor: already at its end.
  CppSQLite3Query() = default;
  // Takes a prepared statement that has just been stepped: `at_end` tells
  // whether that step found no row. The statement is shared with a
  // CppSQLite3Statement when it came from one (and then reset, not
  // finalised, when the last holder lets go).
  CppSQLite3Query(sqlite3* db, std::shared_ptr<sqlite3_stmt> statement, bool at_end);
  CppSQLite3Query(CppSQLite3Query&&) noexcept = default;
  CppSQLite3Query& operator=(CppSQLite3Query&&) noexcept = default;
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

  // True after the last row (or for a query without rows).
  bool eof() const { return at_end_; }
  // Steps to the next row. Throws CppSQLite3Exception on an SQLite error.
  void next_row();

  int num_fields() const;
  // The index of the column `name`. Throws "Invalid field name requested".
  int field_index(const std::string& name) const;
  bool field_is_null(const std::string& name) const;

  // The column `name` of the current row, or `null_value` when it is NULL.
  // Text comes back as the stored bytes (UTF-8). Each throws for an unknown
  // name and when there is no current row.
  int get_int_field(const std::string& name, int null_value = 0) const;
  std::int64_t get_int64_field(const std::string& name, std::int64_t null_value = 0) const;
  std::string get_string_field(const std::string& name, const std::string& null_value = std::string()) const;
  // The same by column index (0 first); throws "Invalid field index requested".
  int get_int_field(int field, int null_value = 0) const;

  // Lets go of the statement; the cursor is then at its end.
  void finalize();

 private:
  int checked_column(const std::string& name) const;
  int checked_column(int field) const;

  sqlite3* db_ = nullptr;
  std::shared_ptr<sqlite3_stmt> statement_;
  bool at_end_ = true;
};
