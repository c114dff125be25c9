// The table notice_msg of a notice database (notice_msg.db) and the
// statements on it, shared by the notice stores of both product lines.
// Every value is bound as a statement parameter. The format is described in
// doc/notice_store.md.
//
// Not thread-safe: the store that calls these holds its lock around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlite/cpp_sqlite3_db.h"

namespace orvia {

// One notice as the table keeps it, in wide text.
struct notice_row {
  std::int64_t occur_time = 0;  // seconds since 1970-01-01 UTC
  std::wstring from;
  int level = 0;
  std::wstring title;
  std::wstring content;
};

namespace notice_table {

// The statement that creates the table, exactly as every existing database
// holds it in sqlite_master.
extern const char* const create_statement;
// The sender of the platform's own notices.
extern const wchar_t* const own_sender;

// Creates the table when the database lacks it; safe when several processes
// open one new database at once.
void create_if_missing(CppSQLite3DB& db);
// The insert statement, prepared once for many inserts.
CppSQLite3Statement prepare_insert(CppSQLite3DB& db);
// Inserts one row with a statement of prepare_insert: from as UTF-8, title
// and content as the base64 text of their UTF-8 bytes, isread and status 0.
void insert(CppSQLite3Statement& statement, const notice_row& row);
// One page (1 first) of the rows that `type` selects (1: from "brenmar", 2:
// any other sender, otherwise all), newest first, and among rows of the same
// second the last inserted first. Page and page size must be at least 1;
// their product cannot overflow.
std::vector<notice_row> select_page(CppSQLite3DB& db, int page, int page_size, int type);
// The number of rows that `type` selects.
int count(CppSQLite3DB& db, int type);
// Deletes every row whose time is below `bound`; returns how many went.
int delete_older_than(CppSQLite3DB& db, std::int64_t bound);

}  // namespace notice_table
}  // namespace orvia
