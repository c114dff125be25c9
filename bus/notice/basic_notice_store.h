// The notice store of either product line over its notice type Msg: every
// notice pushed into the notice queue, kept in a per-user SQLite database
// (notice_msg.db, format in doc/notice_store.md) for paging, counting and
// cleaning. Each line instantiates it once, in its own library, as its
// notice_store_svc.
//
// Failures: an SQLite error (a database that cannot be opened, a full disk, a
// lock held beyond the busy time-out) throws CppSQLite3Exception out of the
// operation, the store lock released on the way.
//
// Thread-safe: one store lock serialises add, list, get_total_cnt and
// clean_expire_data on the connection.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/context/xlogger.h"
#include "sqlite/cpp_sqlite3_db.h"

// The templates of the bus keep default visibility: each line's library
// instantiates them once and exports that instance.
#define BUS_TEMPLATE_API __attribute__((visibility("default")))

namespace orvia {

template <class Msg>
class BUS_TEMPLATE_API basic_notice_store : public CppSQLite3DB {
 public:
  typedef typename Msg::notice_type notice_type;
  typedef std::vector<boost::shared_ptr<Msg>> msg_list;

  // Keeps `log` (borrowed; no operation writes to it), then init_db(path).
  basic_notice_store(const std::string& path, xlogger_holder* log);
  // Closes the database.
  ~basic_notice_store() override;

  // Opens the database at the UTF-8 `path` (created when missing) and creates
  // the table notice_msg when it lacks it.
  void init_db(const std::string& path);

  // Stores `notice` (its callback is not stored); true. False, nothing
  // stored, for a null notice.
  bool add(Msg* notice);
  // Appends page `page` (1 = the newest notices) of `page_size` notices that
  // `type` selects to `out`, newest first (the same second: last stored
  // first); out is not emptied first. False, out untouched, for a page or
  // page size below 1 or a null out.
  bool list(boost::shared_ptr<msg_list> out, const int& page, const int& page_size, notice_type type);
  // The number of notices `type` selects.
  int get_total_cnt(notice_type type);
  // Deletes the notices older than `days` days (time below now - days x
  // 86,400 s); false, nothing deleted, for days below 1.
  bool clean_expire_data(int days);

  // The clock behind clean_expire_data (seconds since 1970); tests move it.
  void set_clock(std::function<std::int64_t()> clock);

 private:
  xlogger_holder* log_;
  std::mutex store_lock_;  // guards the connection during each data operation
  std::function<std::int64_t()> clock_;
  CppSQLite3Statement insert_;  // prepared by the first add
};

}  // namespace orvia
