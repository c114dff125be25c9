/*
 * Answers the farm page's queries in two steps: the matching rows are first read into records
 * while the store mutex is held, then the records are turned into JSON text after it is released.
 * SQLite and jsoncpp are given UTF-8 while the records and the answers hold wide text, so texts
 * are converted on the way in and on the way out. Nothing is kept between calls; the shared state
 * is the connection behind farm_db(), which may be used only under farm_store_mutex().
 */
#include "browser/farm_query.h"

#include "browser/json_utls.h"
#include "common/str_utls.h"

namespace orvia {
namespace {

typedef std::lock_guard<std::mutex> store_guard;

std::wstring wide(const std::string& utf8) { return multibyte_to_wstring(utf8, kCodePageUtf8); }
std::string utf8(const std::wstring& text) { return wstring_to_multibyte(text, kCodePageUtf8); }

std::wstring styled_text(const Json::Value& root) { return wide(styled_json_text(root)); }

// The cast names jsoncpp's own 64-bit type, so the constructor choice stays unambiguous on
// platforms where std::int64_t is a different built-in type.
Json::Value int64_value(std::int64_t value) { return Json::Value(static_cast<Json::Int64>(value)); }

// Plots planted (plant_time > 0) and not yet ripe of friends of one
// platform, grouped by friend, crop and the 100-second bucket of ripe_time.
// Each group reports its first row by ripe_time, then by rowid, so the
// answer does not depend on how SQLite walks the table.
const char kWillRipeSql[] =
    "WITH ripening AS ("
    " SELECT rowid AS row_id, qq, uid, cropid, plant_time, ripe_time FROM farmland_info"
    " WHERE plant_time > 0 AND ripe_time - ?1 > 0"
    " AND uid IN (SELECT uid FROM friend_info WHERE platform = ?2)),"
    " grouped AS ("
    " SELECT qq, uid, cropid, plant_time, ripe_time,"
    " count(*) OVER plot_group AS amount,"
    " row_number() OVER (plot_group ORDER BY ripe_time, row_id) AS place"
    " FROM ripening"
    " WINDOW plot_group AS (PARTITION BY uid, cropid, ripe_time / 100))"
    " SELECT qq, uid, cropid, amount, plant_time, ripe_time, ripe_time - ?1 AS subtime FROM grouped"
    " WHERE place = 1 ORDER BY subtime, uid, cropid LIMIT 20";

}  // namespace

farm_query& farm_query::ins() {
  static farm_query queries;
  return queries;
}

// The bucket is an integer division: for one friend and crop, ripe times 1250 and 1299 share
// bucket 12, while 1300 falls into bucket 13. The window counts the group before place = 1 drops
// the other rows, so the single row reported for bucket 12 still carries amount 2.
const char* farm_query::will_ripe_sql() { return kWillRipeSql; }

namespace {

// Every row of `rows`, each read into a new Info by `fill`.
template <class Info, class Fill>
typename Info::sptr_vector_t read_rows(CppSQLite3Query& rows, Fill fill) {
  typename Info::sptr_vector_t out;
  for (; !rows.eof(); rows.next_row()) {
    typename Info::sptr row(new Info);
    fill(*row, rows);
    out.push_back(row);
  }
  return out;
}

}  // namespace

// Columns are fetched by name, so their order in the SELECT does not matter. createtime and thief
// are not read; thief stays empty in these records.
farmland_info::sptr_vector_t farm_query::read_farmland_rows(CppSQLite3Query rows) {
  return read_rows<farmland_info>(rows, [](farmland_info& row, CppSQLite3Query& q) {
    row.uid = q.get_int64_field("uid");
    row.qq = wide(q.get_string_field("qq"));
    row.farmlandindex = q.get_int_field("farmlandindex");
    row.cropid = q.get_int_field("cropid");
    row.crop_status = q.get_int_field("crop_status");
    row.weed = q.get_int_field("weed");
    row.pest = q.get_int_field("pest");
    row.water = q.get_int_field("water");
    row.ripe_time = q.get_int64_field("ripe_time");
    row.plant_time = q.get_int64_field("plant_time");
    row.output = q.get_int_field("output");
    row.min_num = q.get_int_field("min_num");
    row.leavings = q.get_int_field("leavings");
    row.health = q.get_int_field("health");
    row.harvest_times = q.get_int_field("harvest_times");
  });
}

friend_info::sptr_vector_t farm_query::read_friend_rows(CppSQLite3Query rows) {
  return read_rows<friend_info>(rows, [](friend_info& row, CppSQLite3Query& q) {
    row.uid = q.get_int64_field("uid");
    row.qq = wide(q.get_string_field("qq"));
    row.platform = q.get_int_field("platform");
    // Still the base64 text that friend_info::save_held stored. Saving such a record again would
    // encode the name twice.
    row.name = wide(q.get_string_field("name"));
    row.headpic = wide(q.get_string_field("headpic"));
    row.yellowlevel = q.get_int_field("yellowlevel");
    row.yellowstatus = q.get_int_field("yellowstatus");
    row.exp = q.get_int_field("exp");
    row.money = q.get_int_field("money");
    row.have_pasture = q.get_int_field("have_pasture");
  });
}

// The SQL's subtime column serves only its sort order and is not read here.
will_ripe_info::sptr_vector_t farm_query::read_will_ripe_rows(CppSQLite3Query rows) {
  return read_rows<will_ripe_info>(rows, [](will_ripe_info& row, CppSQLite3Query& q) {
    row.uid = q.get_int64_field("uid");
    row.qq = wide(q.get_string_field("qq"));
    row.cropid = q.get_int_field("cropid");
    row.amount = q.get_int_field("amount");
    row.plant_time = q.get_int64_field("plant_time");
    row.ripe_time = q.get_int64_field("ripe_time");
  });
}

std::wstring farm_query::query_farmlands(const std::wstring& qq) {
  farmland_info::sptr_vector_t rows;
  {
    // The inner block limits the lock to the database work. The statement is declared after the
    // guard and so is destroyed before it, while the mutex is still held.
    store_guard hold(farm_store_mutex());
    CppSQLite3Statement query = farm_db().compile_statement("SELECT * FROM farmland_info WHERE qq = ?");
    query.bind(1, utf8(qq));
    rows = read_farmland_rows(query.exec_query());
  }
  Json::Value root(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < rows.size(); ++i) {
    Json::Value& plot = root[i];
    plot["farmlandindex"] = rows[i]->farmlandindex;
    plot["cropid"] = rows[i]->cropid;
    plot["plant_time"] = int64_value(rows[i]->plant_time);
    plot["ripe_time"] = int64_value(rows[i]->ripe_time);
  }
  return styled_text(root);
}

std::wstring farm_query::query_friends() {
  friend_info::sptr_vector_t rows;
  {
    store_guard hold(farm_store_mutex());
    CppSQLite3Statement query = farm_db().compile_statement("SELECT * FROM friend_info");
    rows = read_friend_rows(query.exec_query());
  }
  Json::Value root;
  // The index counts rows of the whole result, not of one platform. With platforms 1, 0, 1 the
  // answer is qzone [row 0, null, row 2] and xiaoyou [null, row 1]: jsoncpp fills the skipped
  // places with null.
  for (Json::ArrayIndex i = 0; i < rows.size(); ++i) {
    const friend_info& row = *rows[i];
    const char* list = row.platform == 1 ? "qzone" : row.platform == 0 ? "xiaoyou" : nullptr;
    // A row of another platform creates no array but still uses up its index. If no row passes,
    // root stays null.
    if (!list) continue;
    Json::Value& item = root[list][i];
    item["uId"] = int64_value(row.uid);
    item["uin"] = utf8(row.qq);
    item["userName"] = utf8(row.name);
    item["headPic"] = utf8(row.headpic);
    item["yellowlevel"] = row.yellowlevel;
    item["yellowstatus"] = row.yellowstatus;
    item["exp"] = row.exp;
    item["money"] = row.money;
    item["pf"] = row.have_pasture;
  }
  return styled_text(root);
}

// The clock is read before the other overload waits for the store mutex, so a wait does not move
// the moment asked about.
std::wstring farm_query::query_will_ripe(const std::wstring& platform) {
  return query_will_ripe(platform, current_time());
}

std::wstring farm_query::query_will_ripe(const std::wstring& platform, std::int64_t now_s) {
  // The fallback to 1 affects only the rows selected; the answer repeats the caller's text, so
  // "abc" gets platform 1's plots under "platform": "abc".
  const int p = platform == L"xiaoyou" ? 0 : 1;
  will_ripe_info::sptr_vector_t rows;
  {
    store_guard hold(farm_store_mutex());
    CppSQLite3Statement query = farm_db().compile_statement(kWillRipeSql);
    // ?1 occurs more than once in the SQL, and this one bind sets every occurrence, so the filter
    // and the sort use the same moment.
    query.bind(1, now_s);
    query.bind(2, p);
    rows = read_will_ripe_rows(query.exec_query());
  }
  Json::Value root(Json::objectValue);
  root["platform"] = utf8(platform);
  Json::Value& data = root["data"];
  // Set to an array up front so that an answer without plots holds [] and not null.
  data = Json::Value(Json::arrayValue);
  for (const auto& row : rows) {
    Json::Value item(Json::objectValue);
    item["qq"] = utf8(row->qq);
    item["uid"] = int64_value(row->uid);
    item["cropid"] = row->cropid;
    item["amount"] = row->amount;
    item["plant_time"] = int64_value(row->plant_time);
    item["ripe_time"] = int64_value(row->ripe_time);
    data.append(item);
  }
  return styled_text(root);
}

}  // namespace orvia
