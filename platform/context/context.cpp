/*
 * Keeps two key-to-value maps behind static methods: one shared by the process, where each call
 * takes the mutex, and one per thread, which needs no lock. Values go in and come out as
 * boost::any copies, so replacing or erasing an entry does not disturb a copy already handed out.
 */
#include "platform/context/context.h"

#include <map>
#include <mutex>

namespace orvia {
namespace {

struct process_map {
  std::mutex mutex;  // guards values
  std::map<std::wstring, boost::any> values;
};

process_map& the_process_map() {
  static process_map* map = new process_map;  // never freed: readers may run at exit
  return *map;
}

// Built on the thread's first use and destroyed when the thread ends; pointers held in the values
// are not deleted.
std::map<std::wstring, boost::any>& the_thread_map() {
  thread_local std::map<std::wstring, boost::any> values;
  return values;
}

}  // namespace

void context::set(const std::wstring& key, const boost::any& value) {
  auto& map = the_process_map();
  std::lock_guard<std::mutex> lock(map.mutex);
  map.values[key] = value;
}

boost::any context::get(const std::wstring& key) {
  auto& map = the_process_map();
  std::lock_guard<std::mutex> lock(map.mutex);
  auto it = map.values.find(key);
  // The copy is made before the lock is released; the lock does not cover later use of the object
  // it points to.
  return it == map.values.end() ? boost::any() : it->second;
}

bool context::has(const std::wstring& key) {
  auto& map = the_process_map();
  std::lock_guard<std::mutex> lock(map.mutex);
  return map.values.count(key) != 0;
}

void context::erase(const std::wstring& key) {
  auto& map = the_process_map();
  std::lock_guard<std::mutex> lock(map.mutex);
  map.values.erase(key);
}

void thread_context::set(const std::wstring& key, const boost::any& value) { the_thread_map()[key] = value; }

boost::any thread_context::get(const std::wstring& key) {
  auto& values = the_thread_map();
  auto it = values.find(key);
  return it == values.end() ? boost::any() : it->second;
}

bool thread_context::has(const std::wstring& key) { return the_thread_map().count(key) != 0; }

void thread_context::clear() { the_thread_map().clear(); }

}  // namespace orvia
