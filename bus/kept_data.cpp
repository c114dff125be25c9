/*
 * Holds type-erased values in one map, under a caller's name or a generated key. Every member that
 * touches the map locks the mutex itself, so none may be called with it held; keep_anonymous takes
 * no lock of its own and leaves that to keep. find copies the value under the lock, so the result
 * survives a later clear.
 */
#include "bus/kept_data.h"

#include <chrono>
#include <string>

#include "platform/system_info.h"
#include "platform/text.h"

namespace orvia {

void kept_data::keep(const std::wstring& name, boost::any value) {
  std::lock_guard<std::mutex> hold(mutex_);
  data_[name] = std::move(value);
}

std::wstring kept_data::keep_anonymous(boost::any value) {
  std::wstring key = anonymous_key();
  keep(key, std::move(value));
  return key;
}

void kept_data::clear(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(mutex_);
  data_.erase(name);
}

boost::any kept_data::find(const std::wstring& name) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = data_.find(name);
  // A stored empty any and an unknown name look the same to the caller.
  return found == data_.end() ? boost::any() : found->second;
}

std::size_t kept_data::size() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return data_.size();
}

void kept_data::clear_all() {
  std::lock_guard<std::mutex> hold(mutex_);
  data_.clear();
}

// tm_year counts from 1900 and tm_mon from 0, so 113 and 4 become 2013 and 5. Without padding,
// keys do not sort by time: hour 10 sorts before hour 9.
std::wstring anonymous_key(unsigned long thread_id, const std::tm& local_time, int milliseconds) {
  // Built as narrow text and decoded from UTF-8, as the design builds it.
  const std::string key = std::to_string(thread_id) + "|" + std::to_string(local_time.tm_year + 1900) + "-" +
                          std::to_string(local_time.tm_mon + 1) + "-" + std::to_string(local_time.tm_mday) + "|" +
                          std::to_string(local_time.tm_hour) + ":" + std::to_string(local_time.tm_min) + ":" +
                          std::to_string(local_time.tm_sec) + ":" + std::to_string(milliseconds);
  return platform::utf8_to_wide(key);
}

std::wstring anonymous_key() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder is the part below a second: 1367912890011 gives 11.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return anonymous_key(platform::thread_id(), local, static_cast<int>(millis));
}

}  // namespace orvia
