// The kept data of the signal hubs and the notice queue: values that event
// producers leave behind for whoever looks later, under a name or under a
// generated key. Thread-safe: one lock guards the map (producers keep data
// from task threads while the cube bar keeps data from its own thread).
#pragma once

#include <boost/any.hpp>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace orvia {

class kept_data {
 public:
  // The entry under `name` becomes `value` (inserted or replaced).
  void keep(const std::wstring& name, boost::any value);
  // Keeps `value` under anonymous_key() and returns that key. Two values kept
  // by one thread within one millisecond share a key; the later wins.
  std::wstring keep_anonymous(boost::any value);
  // Erases the entry under `name`; nothing happens when there is none.
  void clear(const std::wstring& name);
  // A copy of the value under `name`; an empty any when there is none.
  boost::any find(const std::wstring& name) const;
  std::size_t size() const;
  void clear_all();

 private:
  mutable std::mutex mutex_;  // guards data_
  std::map<std::wstring, boost::any> data_;
};

// The generated key of anonymously kept data: the decimal id of the calling
// thread, "|", the local date as year-month-day, "|", the local time as
// hour:minute:second:milliseconds, every number without leading zeros
// ("1234|2013-5-7|8:9:10:11").
std::wstring anonymous_key();
std::wstring anonymous_key(unsigned long thread_id, const std::tm& local_time, int milliseconds);

}  // namespace orvia
