// The farm store: one SQLite database "farm.db" in the account folder of the
// window's game account (tarvin_env::account_file), holding the friends and
// farm plots the browser has seen. The farm rules save rows (the capture's
// rules thread, tarvin_catch.h), the farm page queries them (the GUI thread,
// farm_query.h).
// Tables and stored values in doc/farm_browser.md ("Farm store").
//
// Every value reaches SQLite as a bound parameter, never inside the SQL
// text. Every store operation (a save with its update and, for a new row,
// its insert; a query with the reading of all its rows) runs under the one
// store mutex, so the two threads' statements never interleave on the
// connection.
//
// Thread-safety: as above; open_farm_db runs once, before rows are saved.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <mutex>
#include <string>

#include "browser/data_def_base.h"
#include "common/type_defs.h"
#include "sqlite/cpp_sqlite3_db.h"

namespace orvia {

// The process's one connection (made on the first call, closed at exit).
// Use it only while holding farm_store_mutex().
CppSQLite3DB& farm_db();
// The store mutex: guards farm_db() for a whole save or a whole query.
std::mutex& farm_store_mutex();

// Opens the database file at the UTF-8 `path` (a connection already open is
// closed first) and creates the missing tables. Throws CppSQLite3Exception.
void open_farm_db(const std::string& path);
// Creates, each only when missing, friend_info, farmland_info, harvest_log,
// plant_log and disturb_log. Caller holds the store mutex.
void create_farm_tables();

// A friend of the player on one platform (1 qzone, 0 xiaoyou). Identified
// by (uid, platform).
class friend_info : public data_def_base, public conf_utls<friend_info> {
 public:
  std::wstring qq;
  std::int64_t uid = 0;
  int platform = 0;
  std::wstring name;  // stored as base64 of its UTF-8
  std::wstring headpic;
  int yellowlevel = 0;
  int yellowstatus = 0;
  int exp = 0;
  int money = 0;
  int have_pasture = 0;

  // Inserts the friend (with the current time as createtime) or updates
  // name, headpic and the five numbers of every row of its uid and platform.
  // True; throws CppSQLite3Exception when a statement fails.
  bool save() override;
  // The same without taking the store mutex (the caller holds it).
  void save_held();
};

// The state of one farm plot, identified by (uid, farmlandindex).
class farmland_info : public data_def_base, public conf_utls<farmland_info> {
 public:
  std::wstring qq;
  std::int64_t uid = 0;
  int farmlandindex = 0;
  int cropid = 0;
  int crop_status = 0;
  int weed = 0;
  int pest = 0;
  int water = 0;
  std::int64_t ripe_time = 0;   // seconds since 1970
  std::int64_t plant_time = 0;  // seconds since 1970; 0: nothing planted
  int output = 0;
  int min_num = 0;
  int leavings = 0;
  int health = 0;
  int harvest_times = 0;
  std::wstring thief;

  // Inserts the plot (createtime now) or overwrites every field but qq and
  // createtime of every row of its uid and farmlandindex. True; throws
  // CppSQLite3Exception when a statement fails.
  bool save() override;
  // The same without taking the store mutex (the caller holds it).
  void save_held();
};

// Saves every row, in list order, in one transaction under one hold of the
// store mutex: a long friend list costs one disk sync, not one per row.
// Readers see all the rows or none. When a statement fails the transaction
// is rolled back (no row of the list is kept) and the CppSQLite3Exception
// is thrown on.
void save_all(const friend_info::sptr_vector_t& rows);
void save_all(const farmland_info::sptr_vector_t& rows);

// One row of the will-ripe query: a group of plots of one friend and one
// crop ripening within the same 100 seconds.
struct will_ripe_info : conf_utls<will_ripe_info> {
  std::int64_t uid = 0;
  std::wstring qq;
  int cropid = 0;
  int amount = 0;
  std::int64_t plant_time = 0;
  std::int64_t ripe_time = 0;
};

}  // namespace orvia
