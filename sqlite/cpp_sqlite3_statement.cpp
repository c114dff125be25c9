/*
 * Runs one prepared SQLite statement as often as asked and turns SQLite result codes into
 * CppSQLite3Exception. The binds reach the statement through ready_to_bind, which ends a run in
 * progress, and hand their result to check_bind. exec_dml steps to the end and leaves the
 * statement reset, while exec_query takes just the first step and passes the cursor a share of the
 * handle. The bound values survive both, so a caller may rebind one position and run again.
 */
#include "sqlite/cpp_sqlite3_statement.h"

#include <sqlite3.h>

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement)
    : db_(db), statement_(statement, sqlite3_finalize) {}

sqlite3_stmt* CppSQLite3Statement::checked() const {
  if (!statement_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  return statement_.get();
}

sqlite3_stmt* CppSQLite3Statement::ready_to_bind() const {
  // A run still in progress (a query's cursor) ends: values bind between runs.
  sqlite3_stmt* statement = checked();
  // SQLite rejects a bind on a statement that has been stepped and is not yet finished or reset.
  if (sqlite3_stmt_busy(statement)) sqlite3_reset(statement);
  return statement;
}

void CppSQLite3Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding parameter");
}

void CppSQLite3Statement::bind(int position, const std::string& text) {
  check_bind(sqlite3_bind_text(ready_to_bind(), position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void CppSQLite3Statement::bind_static(int position, std::string_view text) {
  // SQLite binds NULL for a null pointer, which a default view holds.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  check_bind(sqlite3_bind_text(ready_to_bind(), position, bytes, static_cast<int>(text.size()), SQLITE_STATIC));
}

void CppSQLite3Statement::bind(int position, const char* text) {
  if (text == nullptr) {
    bind_null(position);
    return;
  }
  bind(position, std::string(text));
}

void CppSQLite3Statement::bind(int position, int value) { check_bind(sqlite3_bind_int(ready_to_bind(), position, value)); }

void CppSQLite3Statement::bind(int position, std::int64_t value) {
  check_bind(sqlite3_bind_int64(ready_to_bind(), position, static_cast<sqlite3_int64>(value)));
}

void CppSQLite3Statement::bind_null(int position) { check_bind(sqlite3_bind_null(ready_to_bind(), position)); }

int CppSQLite3Statement::exec_dml() {
  sqlite3_stmt* statement = checked();
  sqlite3_reset(statement);
  int rc;
  // Rows are thrown away; the loop goes on because the run is complete only at SQLITE_DONE.
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    // The exception is built before the reset, while the connection still holds the outcome of the
    // failing step.
    CppSQLite3Exception error = CppSQLite3Exception::of_connection(rc, db_);
    sqlite3_reset(statement);
    throw error;
  }
  sqlite3_reset(statement);
  return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3Statement::exec_query() {
  sqlite3_stmt* statement = checked();
  sqlite3_reset(statement);
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    CppSQLite3Exception error = CppSQLite3Exception::of_connection(rc, db_);
    sqlite3_reset(statement);
    throw error;
  }
  // The first step is already taken, so the flag tells the cursor where it stands: false on a row,
  // true past the end of an empty result.
  return CppSQLite3Query(db_, statement_, rc == SQLITE_DONE);
}

void CppSQLite3Statement::reset() {
  if (statement_) sqlite3_reset(statement_.get());
}

void CppSQLite3Statement::finalize() { statement_.reset(); }
