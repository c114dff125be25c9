#include "sqlite/cpp_sqlite3_db.h"

#include <sqlite3.h>

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() { close(); }

void CppSQLite3DB::open(const std::string& path) {
  close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 hands back a handle even on failure, for its message.
    CppSQLite3Exception error = CppSQLite3Exception::of_connection(rc, db, path);
    sqlite3_close(db);
    throw error;
  }
  db_ = db;
  set_busy_timeout(busy_timeout_ms_);
}

void CppSQLite3DB::close() {
  cached_.clear();
  if (db_ == nullptr) return;
  // Statements still alive (a query kept by a caller) make sqlite3_close
  // fail; the _v2 form closes once they are finalised.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3* CppSQLite3DB::checked_db() const {
  if (db_ == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
  return db_;
}

sqlite3_stmt* CppSQLite3DB::prepare(const std::string& sql) {
  sqlite3* db = checked_db();
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) throw CppSQLite3Exception::of_connection(rc, db);
  if (statement == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "No statement in SQL text");
  return statement;
}

bool CppSQLite3DB::table_exists(const std::string& table) {
  CppSQLite3Statement count = compile_statement("select count(*) from sqlite_master where type='table' and name=?;");
  count.bind(1, table);
  CppSQLite3Query query = count.exec_query();
  return !query.eof() && query.get_int_field(0, 0) > 0;
}

int CppSQLite3DB::exec_dml(const std::string& sql) {
  sqlite3* db = checked_db();
  const char* next = sql.c_str();
  const char* const end = next + sql.size();
  while (next < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &statement, &tail);
    if (rc != SQLITE_OK) throw CppSQLite3Exception::of_connection(rc, db);
    if (statement == nullptr) break;  // only white space or comments left
    CppSQLite3Statement(db, statement).exec_dml();
    next = tail;
  }
  return sqlite3_changes(db);
}

CppSQLite3Query CppSQLite3DB::exec_query(const std::string& sql) {
  return CppSQLite3Statement(db_, prepare(sql)).exec_query();
}

int CppSQLite3DB::exec_scalar(const std::string& sql) {
  CppSQLite3Query query = exec_query(sql);
  if (query.eof() || query.num_fields() < 1) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  return query.get_int_field(0, 0);
}

CppSQLite3Statement CppSQLite3DB::compile_statement(const std::string& sql) {
  return CppSQLite3Statement(db_, prepare(sql));
}

CppSQLite3Statement& CppSQLite3DB::cached_statement(std::string_view sql) {
  const auto found = cached_.find(sql);
  if (found != cached_.end()) return found->second;
  CppSQLite3Statement statement = compile_statement(std::string(sql));
  return cached_.emplace(std::string(sql), std::move(statement)).first->second;
}

void CppSQLite3DB::set_busy_timeout(int timeout_ms) {
  busy_timeout_ms_ = timeout_ms;
  if (db_ != nullptr) sqlite3_busy_timeout(db_, timeout_ms);
}

std::int64_t CppSQLite3DB::last_row_id() const { return sqlite3_last_insert_rowid(checked_db()); }
