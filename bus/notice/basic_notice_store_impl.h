// Definitions of basic_notice_store; included only by the one source file of
// each line that instantiates it.
#pragma once

#include "bus/notice/basic_notice_store.h"
#include "bus/notice/notice_clock.h"
#include "bus/notice/notice_table.h"

namespace orvia {

// Copies notices between Msg objects and notice_row, the plain form in which notice_table reads
// and writes them, so the SQL stays free of the notice type. The constructor opens the database
// through init_db; after that, each data operation holds store_lock_ for its whole run, because
// they share one connection.
template <class Msg>
basic_notice_store<Msg>::basic_notice_store(const std::string& path, xlogger_holder* log)
    : log_(log), clock_(notice_now) {
  init_db(path);
}

template <class Msg>
basic_notice_store<Msg>::~basic_notice_store() {
  insert_.finalize();  // before the connection closes
}

template <class Msg>
void basic_notice_store<Msg>::init_db(const std::string& path) {
  // The prepared insert belongs to the connection that open replaces; the next add prepares a new
  // one.
  insert_.finalize();
  open(path);
  notice_table::create_if_missing(*this);
}

template <class Msg>
bool basic_notice_store<Msg>::add(Msg* notice) {
  if (notice == nullptr) return false;
  std::lock_guard<std::mutex> hold(store_lock_);
  notice_row row;
  row.occur_time = notice->occur_time;
  row.from = notice->from;
  row.level = notice->level;
  row.title = notice->title;
  row.content = notice->content;
  if (!insert_.is_prepared()) insert_ = notice_table::prepare_insert(*this);
  notice_table::insert(insert_, row);
  return true;
}

template <class Msg>
bool basic_notice_store<Msg>::list(boost::shared_ptr<msg_list> out, const int& page, const int& page_size,
                                   notice_type type) {
  std::lock_guard<std::mutex> hold(store_lock_);
  if (out == nullptr || page < 1 || page_size < 1) return false;
  // Page 3 of size 20 skips 40 rows. The rows are all read before out grows, so an SQLite error
  // leaves it untouched.
  for (notice_row& row : notice_table::select_page(*this, page, page_size, static_cast<int>(type))) {
    boost::shared_ptr<Msg> notice(new Msg());
    notice->occur_time = row.occur_time;
    notice->from = std::move(row.from);
    notice->level = row.level;
    notice->title = std::move(row.title);
    notice->content = std::move(row.content);
    out->push_back(notice);
  }
  return true;
}

template <class Msg>
int basic_notice_store<Msg>::get_total_cnt(notice_type type) {
  std::lock_guard<std::mutex> hold(store_lock_);
  return notice_table::count(*this, static_cast<int>(type));
}

// With the clock at 1,000,000 and days 2, the bound is 827,200; a notice stamped exactly then
// stays.
template <class Msg>
bool basic_notice_store<Msg>::clean_expire_data(int days) {
  std::lock_guard<std::mutex> hold(store_lock_);
  if (days < 1) return false;
  // 64-bit: a count of days as large as an int cannot overflow the bound.
  notice_table::delete_older_than(*this, clock_() - static_cast<std::int64_t>(days) * 86400);
  return true;
}

// The clock runs under the store lock, so it must not call back into this store: the mutex is not
// recursive.
template <class Msg>
void basic_notice_store<Msg>::set_clock(std::function<std::int64_t()> clock) {
  std::lock_guard<std::mutex> hold(store_lock_);
  clock_ = std::move(clock);
}

}  // namespace orvia
