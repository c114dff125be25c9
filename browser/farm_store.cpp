#include "browser/farm_store.h"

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

// The number of rows a bound count statement finds.
std::int64_t count_of(CppSQLite3Statement& statement) {
  CppSQLite3Query rows = statement.exec_query();
  return rows.eof() ? 0 : rows.get_int64_field("n");
}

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
  farm_db().open(path);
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
  CppSQLite3Statement count =
      db.compile_statement("SELECT count(*) AS n FROM friend_info WHERE uid = ? AND platform = ?");
  count.bind(1, uid);
  count.bind(2, platform);
  const std::string stored_name = base64_encode(utf8(name));
  if (count_of(count) < 1) {
    CppSQLite3Statement insert = db.compile_statement(
        "INSERT INTO friend_info (createtime, qq, uid, platform, name, headpic, yellowlevel, yellowstatus, exp, "
        "money, have_pasture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, static_cast<std::int64_t>(current_time()));
    insert.bind(2, utf8(qq));
    insert.bind(3, uid);
    insert.bind(4, platform);
    insert.bind(5, stored_name);
    insert.bind(6, utf8(headpic));
    insert.bind(7, yellowlevel);
    insert.bind(8, yellowstatus);
    insert.bind(9, exp);
    insert.bind(10, money);
    insert.bind(11, have_pasture);
    insert.exec_dml();
  } else {
    CppSQLite3Statement update = db.compile_statement(
        "UPDATE friend_info SET name = ?, headpic = ?, yellowlevel = ?, yellowstatus = ?, exp = ?, money = ?, "
        "have_pasture = ? WHERE uid = ? AND platform = ?");
    update.bind(1, stored_name);
    update.bind(2, utf8(headpic));
    update.bind(3, yellowlevel);
    update.bind(4, yellowstatus);
    update.bind(5, exp);
    update.bind(6, money);
    update.bind(7, have_pasture);
    update.bind(8, uid);
    update.bind(9, platform);
    update.exec_dml();
  }
}

bool farmland_info::save() {
  store_guard hold(farm_store_mutex());
  save_held();
  return true;
}

void farmland_info::save_held() {
  CppSQLite3DB& db = farm_db();
  CppSQLite3Statement count =
      db.compile_statement("SELECT count(*) AS n FROM farmland_info WHERE uid = ? AND farmlandindex = ?");
  count.bind(1, uid);
  count.bind(2, farmlandindex);
  if (count_of(count) < 1) {
    CppSQLite3Statement insert = db.compile_statement(
        "INSERT INTO farmland_info (createtime, qq, uid, farmlandindex, cropid, crop_status, weed, pest, water, "
        "ripe_time, plant_time, output, min_num, leavings, health, harvest_times, thief) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, static_cast<std::int64_t>(current_time()));
    insert.bind(2, utf8(qq));
    insert.bind(3, uid);
    insert.bind(4, farmlandindex);
    insert.bind(5, cropid);
    insert.bind(6, crop_status);
    insert.bind(7, weed);
    insert.bind(8, pest);
    insert.bind(9, water);
    insert.bind(10, ripe_time);
    insert.bind(11, plant_time);
    insert.bind(12, output);
    insert.bind(13, min_num);
    insert.bind(14, leavings);
    insert.bind(15, health);
    insert.bind(16, harvest_times);
    insert.bind(17, utf8(thief));
    insert.exec_dml();
  } else {
    CppSQLite3Statement update = db.compile_statement(
        "UPDATE farmland_info SET cropid = ?, crop_status = ?, weed = ?, pest = ?, water = ?, ripe_time = ?, "
        "plant_time = ?, output = ?, min_num = ?, leavings = ?, health = ?, harvest_times = ?, thief = ? "
        "WHERE uid = ? AND farmlandindex = ?");
    update.bind(1, cropid);
    update.bind(2, crop_status);
    update.bind(3, weed);
    update.bind(4, pest);
    update.bind(5, water);
    update.bind(6, ripe_time);
    update.bind(7, plant_time);
    update.bind(8, output);
    update.bind(9, min_num);
    update.bind(10, leavings);
    update.bind(11, health);
    update.bind(12, harvest_times);
    update.bind(13, utf8(thief));
    update.bind(14, uid);
    update.bind(15, farmlandindex);
    update.exec_dml();
  }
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
