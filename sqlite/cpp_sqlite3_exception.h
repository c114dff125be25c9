// The exception of the SQLite wrapper: an SQLite result code (or the
// wrapper's own code for its own checks), the message text and, for a
// failure of a connection, its database file.
#pragma once

#include <exception>
#include <string>

// The wrapper's types keep default visibility: the libraries that compile the
// wrapper in and their callers must agree on one type (an exception thrown in
// one module is caught in another).
#define SQLITE_WRAPPER_API __attribute__((visibility("default")))

// The code of the wrapper's own failures (a misuse rather than an SQLite error).
constexpr int CPPSQLITE_ERROR = 1000;

struct sqlite3;

class SQLITE_WRAPPER_API CppSQLite3Exception : public std::exception {
 public:
  CppSQLite3Exception(int error_code, std::string message, std::string file = std::string());
  // SQLite's failure `error_code` on the connection `db` (which may be null):
  // SQLite's message and the connection's database file, or `file` when
  // given (a database that did not open).
  static CppSQLite3Exception of_connection(int error_code, sqlite3* db, const std::string& file = std::string());

  // The SQLite result code, or CPPSQLITE_ERROR.
  int error_code() const noexcept { return error_code_; }
  // The text alone: SQLite's message ("no such table: x") or the wrapper's
  // ("Invalid scalar query").
  const char* error_message() const noexcept { return message_.c_str(); }
  // The database file ("" when not known).
  const std::string& file() const noexcept { return file_; }
  // The code's name, the code and the text, then the file when known:
  // "SQLITE_READONLY[8]: attempt to write a readonly database (file: /x/notice_msg.db)".
  const char* what() const noexcept override { return what_.c_str(); }

  // The name of an SQLite result code ("SQLITE_BUSY"), or "CPPSQLITE_ERROR".
  static std::string error_code_name(int error_code);

 private:
  int error_code_;
  std::string message_;
  std::string file_;
  std::string what_;
};
