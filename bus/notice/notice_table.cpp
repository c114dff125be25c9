#include "bus/notice/notice_table.h"

#include "bus/base64.h"
#include "platform/text.h"

namespace orvia {
namespace notice_table {

const char* const create_statement =
    "create table notice_msg(  id integer  primary key autoincrement,`from` varchar(30) ,level int,title "
    "varchar(255),content text,occur_time int,isread int NOT NULL DEFAULT 0,status int NOT NULL DEFAULT 0 );";

const wchar_t* const own_sender = L"brenmar";

namespace {

// The sender condition of a notice type; its one parameter is own_sender.
const char* sender_condition(int type) {
  if (type == 1) return " where `from` = ?";
  if (type == 2) return " where `from` <> ?";
  return "";
}

void bind_sender(CppSQLite3Statement& statement, int type) {
  if (type == 1 || type == 2) statement.bind(1, platform::wide_to_utf8(own_sender));
}

// Titles and contents are kept as base64 of their bytes; the text ends at
// the first zero byte.
std::string stored_text(const std::wstring& text) { return base64_encode(platform::wide_to_utf8(text)); }

std::wstring read_text(const std::string& stored) {
  std::string bytes = base64_decode(stored);
  const auto zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return platform::utf8_to_wide(bytes);
}

}  // namespace

void create_if_missing(CppSQLite3DB& db) {
  if (db.table_exists("notice_msg")) return;  // the usual case: no write lock
  // Several processes may open a new database together: the test and the
  // creation run again under the write lock (waited for through the busy
  // time-out), so only the first creates the table and the others see it.
  db.exec_dml("begin immediate;");
  try {
    if (!db.table_exists("notice_msg")) db.exec_dml(create_statement);
    db.exec_dml("commit;");
  } catch (...) {
    db.exec_dml("rollback;");
    throw;
  }
}

CppSQLite3Statement prepare_insert(CppSQLite3DB& db) {
  return db.compile_statement(
      "insert into notice_msg(`from`, level, title, content, occur_time) values(?, ?, ?, ?, ?);");
}

void insert(CppSQLite3Statement& statement, const notice_row& row) {
  statement.bind(1, platform::wide_to_utf8(row.from));
  statement.bind(2, row.level);
  statement.bind(3, stored_text(row.title));
  statement.bind(4, stored_text(row.content));
  statement.bind(5, row.occur_time);
  statement.exec_dml();
}

std::vector<notice_row> select_page(CppSQLite3DB& db, int page, int page_size, int type) {
  CppSQLite3Statement statement = db.compile_statement(std::string("select * from notice_msg") +
                                                       sender_condition(type) +
                                                       " order by occur_time desc, id desc limit ? offset ?;");
  bind_sender(statement, type);
  const int first = (type == 1 || type == 2) ? 2 : 1;
  // 64-bit arithmetic: (INT_MAX - 1) * INT_MAX still fits.
  statement.bind(first, static_cast<std::int64_t>(page_size));
  statement.bind(first + 1, static_cast<std::int64_t>(page_size) * (static_cast<std::int64_t>(page) - 1));
  std::vector<notice_row> rows;
  for (CppSQLite3Query query = statement.exec_query(); !query.eof(); query.next_row()) {
    notice_row row;
    row.from = platform::utf8_to_wide(query.get_string_field("from", ""));
    row.level = query.get_int_field("level", 0);
    row.title = read_text(query.get_string_field("title", ""));
    row.content = read_text(query.get_string_field("content", ""));
    row.occur_time = query.get_int64_field("occur_time", 0);
    rows.push_back(std::move(row));
  }
  return rows;
}

int count(CppSQLite3DB& db, int type) {
  CppSQLite3Statement statement =
      db.compile_statement(std::string("select count(*) from notice_msg") + sender_condition(type) + ";");
  bind_sender(statement, type);
  CppSQLite3Query query = statement.exec_query();
  return query.eof() ? 0 : query.get_int_field(0, 0);
}

int delete_older_than(CppSQLite3DB& db, std::int64_t bound) {
  CppSQLite3Statement statement = db.compile_statement("delete from notice_msg where occur_time < ?;");
  statement.bind(1, bound);
  return statement.exec_dml();
}

}  // namespace notice_table
}  // namespace orvia
