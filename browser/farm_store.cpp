#include "browser/farm_store.h"

#include <type_traits>

#include "bus/base64.h"
#include "common/str_utls.h"

namespace orvia {
namespace {

typedef std::lock_guard<std::mutex> store_guard;

// Columns in order; no keys, no indexes, no constraints: the files of
// earlier versions have exactly these tables.
const char* const kTables[][2] = {
    {"friend_info",
     "CREATE TABLE friend_info (createtime timestamp, qq varchar(20), uid int, platform int, name varchar(50), "
     "headpic varchar(50), yellowlevel int, yellowstatus int, exp int, money int, have_pasture int)"},
    {"farmland_info",
     "CREATE TABLE farmland_info (createtime timestamp, qq varchar(20), uid int, farmlandindex int, cropid int, "
     "crop_status int, weed int, pest int, water int, ripe_time int, plant_time int, output int, min_num int, "
     "leavings int, health int, harvest_times int, thief varchar(50))"},
    {"harvest_log",
     "CREATE TABLE harvest_log (createtime timestamp, uid int, qq varchar(20), type varchar(50), farmlandindex int, "
     "corpid int, quantity int, plant_time int, update_time int, harvest int, exp int)"},
    {"plant_log",
     "CREATE TABLE plant_log (createtime timestamp, uid int, qq varchar(20), farmlandindex int, corpid int, exp int)"},
    {"disturb_log", "CREATE TABLE disturb_log (createtime timestamp, owner int, type varchar(50), farmlandindex int)"},
};

// Lookup indexes for the upserts, which find a friend by (uid, platform) and
// a plot by (uid, farmlandindex) once per row. Without them every row of a
// friend list scans the whole table. They constrain nothing, so the files of
// earlier versions gain them on open and earlier programs still read them.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS friend_info_by_uid ON friend_info (uid, platform)",
    "CREATE INDEX IF NOT EXISTS farmland_info_by_uid ON farmland_info (uid, farmlandindex)",
};

std::string utf8(const std::wstring& text) { return wstring_to_multibyte(text, kCodePageUtf8); }

// A row's texts are bound where they lie, without a copy: the saves keep
// them in locals until the statement has run.
void bind_value(CppSQLite3Statement& statement, int position, const std::string& text) {
  statement.bind_static(position, text);
}
template <typename Number>
void bind_value(CppSQLite3Statement& statement, int position, Number value) {
  statement.bind(position, value);
}

// Binds the values to the positions 1, 2, ... in their order. The texts
// must outlive the statement's run: a temporary one does not compile.
template <typename... Values>
void bind_in_order(CppSQLite3Statement& statement, Values&&... values) {
  static_assert(((!std::is_same_v<std::decay_t<Values>, std::string> || std::is_lvalue_reference_v<Values>) && ...),
                "a bound text must outlive the run");
  int position = 0;
  (bind_value(statement, ++position, values), ...);
}

// The statements of the saves, prepared once per connection. A save runs
// the update first and inserts only when it changed no row: one statement
// for a row already stored (the usual case, a friend list seen before), two
// for a new one. The result is that of a count followed by an insert or an
// update, without a unique key that the files of earlier versions lack.
const char kInsertFriend[] =
    "INSERT INTO friend_info (createtime, qq, uid, platform, name, headpic, yellowlevel, yellowstatus, exp, money, "
    "have_pasture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char kUpdateFriend[] =
    "UPDATE friend_info SET name = ?, headpic = ?, yellowlevel = ?, yellowstatus = ?, exp = ?, money = ?, "
    "have_pasture = ? WHERE uid = ? AND platform = ?";
const char kInsertPlot[] =
    "INSERT INTO farmland_info (createtime, qq, uid, farmlandindex, cropid, crop_status, weed, pest, water, "
    "ripe_time, plant_time, output, min_num, leavings, health, harvest_times, thief) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char kUpdatePlot[] =
    "UPDATE farmland_info SET cropid = ?, crop_status = ?, weed = ?, pest = ?, water = ?, ripe_time = ?, "
    "plant_time = ?, output = ?, min_num = ?, leavings = ?, health = ?, harvest_times = ?, thief = ? "
    "WHERE uid = ? AND farmlandindex = ?";

}  // namespace

CppSQLite3DB& farm_db() {
  static CppSQLite3DB db;
  return db;
}

std::mutex& farm_store_mutex() {
  static std::mutex store_mutex;  // guards farm_db()
  return store_mutex;
}

void open_farm_db(const std::string& path) {
  store_guard hold(farm_store_mutex());
  CppSQLite3DB& db = farm_db();
  db.open(path);
  // Write-ahead logging: a commit appends to farm.db-wal and waits for no
  // disk sync (synchronous NORMAL syncs at checkpoints only). A killed
  // process loses no committed list; a power cut may lose the last ones but
  // leaves the file whole. Readers of the page do not wait for a commit on
  // the disk either. The mode stays with the file.
  db.exec_dml("PRAGMA journal_mode = WAL");
  db.exec_dml("PRAGMA synchronous = NORMAL");
  create_farm_tables();
}

void create_farm_tables() {
  CppSQLite3DB& db = farm_db();
  for (const auto& table : kTables) {
    if (!db.table_exists(table[0])) db.exec_dml(table[1]);
  }
  for (const char* index : kIndexes) db.exec_dml(index);
}

bool friend_info::save() {
  store_guard hold(farm_store_mutex());
  save_held();
  return true;
}

void friend_info::save_held() {
  CppSQLite3DB& db = farm_db();
  const std::string stored_name = base64_encode(utf8(name));
  const std::string stored_headpic = utf8(headpic);
  CppSQLite3Statement& update = db.cached_statement(kUpdateFriend);
  bind_in_order(update, stored_name, stored_headpic, yellowlevel, yellowstatus, exp, money, have_pasture, uid, platform);
  if (update.exec_dml() > 0) return;
  const std::string stored_qq = utf8(qq);
  CppSQLite3Statement& insert = db.cached_statement(kInsertFriend);
  bind_in_order(insert, static_cast<std::int64_t>(current_time()), stored_qq, uid, platform, stored_name, stored_headpic,
                yellowlevel, yellowstatus, exp, money, have_pasture);
  insert.exec_dml();
}

bool farmland_info::save() {
  store_guard hold(farm_store_mutex());
  save_held();
  return true;
}

void farmland_info::save_held() {
  CppSQLite3DB& db = farm_db();
  const std::string stored_thief = utf8(thief);
  CppSQLite3Statement& update = db.cached_statement(kUpdatePlot);
  bind_in_order(update, cropid, crop_status, weed, pest, water, ripe_time, plant_time, output, min_num, leavings, health,
                harvest_times, stored_thief, uid, farmlandindex);
  if (update.exec_dml() > 0) return;
  const std::string stored_qq = utf8(qq);
  CppSQLite3Statement& insert = db.cached_statement(kInsertPlot);
  bind_in_order(insert, static_cast<std::int64_t>(current_time()), stored_qq, uid, farmlandindex, cropid, crop_status,
                weed, pest, water, ripe_time, plant_time, output, min_num, leavings, health, harvest_times,
                stored_thief);
  insert.exec_dml();
}

namespace {

template <class Rows>
void save_rows_in_one_transaction(const Rows& rows) {
  if (rows.empty()) return;
  store_guard hold(farm_store_mutex());
  CppSQLite3DB& db = farm_db();
  db.exec_dml("BEGIN");
  try {
    for (const auto& row : rows) row->save_held();
    db.exec_dml("COMMIT");
  } catch (...) {
    try {
      db.exec_dml("ROLLBACK");
    } catch (...) {
      // The failed statement may have ended the transaction already.
    }
    throw;
  }
}

}  // namespace

void save_all(const friend_info::sptr_vector_t& rows) { save_rows_in_one_transaction(rows); }
void save_all(const farmland_info::sptr_vector_t& rows) { save_rows_in_one_transaction(rows); }

}  // namespace orvia
