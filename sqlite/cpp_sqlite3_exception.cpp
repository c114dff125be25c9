#include "sqlite/cpp_sqlite3_exception.h"

#include <sqlite3.h>

CppSQLite3Exception::CppSQLite3Exception(int error_code, std::string message, std::string file)
    : error_code_(error_code),
      message_(std::move(message)),
      file_(std::move(file)),
      what_(error_code_name(error_code) + "[" + std::to_string(error_code) + "]: " + message_ +
            (file_.empty() ? "" : " (file: " + file_ + ")")) {}

CppSQLite3Exception CppSQLite3Exception::of_connection(int error_code, sqlite3* db, const std::string& file) {
  std::string named = file;
  if (named.empty() && db != nullptr) {
    // "" for a temporary or in-memory database.
    const char* main_file = sqlite3_db_filename(db, "main");
    if (main_file != nullptr) named = main_file;
  }
  return CppSQLite3Exception(error_code, db != nullptr ? sqlite3_errmsg(db) : "cannot open database", named);
}

std::string CppSQLite3Exception::error_code_name(int error_code) {
  if (error_code == CPPSQLITE_ERROR) return "CPPSQLITE_ERROR";
  // sqlite3_errstr gives the English phrase; the symbolic names read better
  // in logs for the codes a store meets.
  switch (error_code & 0xff) {
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_NOTADB: return "SQLITE_NOTADB";
    default: return "UNKNOWN_ERROR";
  }
}
