#include "sqlite/cpp_sqlite3_query.h"

#include <sqlite3.h>

CppSQLite3Query::CppSQLite3Query(sqlite3* db, std::shared_ptr<sqlite3_stmt> statement, bool at_end)
    : db_(db), statement_(std::move(statement)), at_end_(at_end) {}

void CppSQLite3Query::next_row() {
  if (!statement_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return;
  at_end_ = true;
  if (rc != SQLITE_DONE) throw CppSQLite3Exception::of_connection(rc, db_);
}

int CppSQLite3Query::num_fields() const { return statement_ ? sqlite3_column_count(statement_.get()) : 0; }

int CppSQLite3Query::field_index(const std::string& name) const {
  const int count = num_fields();
  for (int column = 0; column < count; ++column) {
    const char* column_name = sqlite3_column_name(statement_.get(), column);
    if (column_name != nullptr && name == column_name) return column;
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

int CppSQLite3Query::checked_column(const std::string& name) const { return checked_column(field_index(name)); }

int CppSQLite3Query::checked_column(int field) const {
  if (field < 0 || field >= num_fields()) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
  if (at_end_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "No current row");
  return field;
}

bool CppSQLite3Query::field_is_null(const std::string& name) const {
  return sqlite3_column_type(statement_.get(), checked_column(name)) == SQLITE_NULL;
}

int CppSQLite3Query::get_int_field(const std::string& name, int null_value) const {
  return get_int_field(field_index(name), null_value);
}

int CppSQLite3Query::get_int_field(int field, int null_value) const {
  const int column = checked_column(field);
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return null_value;
  return sqlite3_column_int(statement_.get(), column);
}

std::int64_t CppSQLite3Query::get_int64_field(const std::string& name, std::int64_t null_value) const {
  const int column = checked_column(name);
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return null_value;
  return sqlite3_column_int64(statement_.get(), column);
}

std::string CppSQLite3Query::get_string_field(const std::string& name, const std::string& null_value) const {
  const int column = checked_column(name);
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return null_value;
  const auto* text = sqlite3_column_text(statement_.get(), column);
  const int bytes = sqlite3_column_bytes(statement_.get(), column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

void CppSQLite3Query::finalize() {
  statement_.reset();
  at_end_ = true;
}
