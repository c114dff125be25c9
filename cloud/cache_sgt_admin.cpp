/*
 * Keeps one rule per update level in a map built on the first ins(), after init has set the
 * folder, and changes only the lifetimes from then on. Since the map itself stays as built,
 * lookups take no lock, and a rule pointer given out shows later changes.
 */
#include "cloud/cache_sgt_admin.h"

#include <boost/make_shared.hpp>
#include <mutex>

#include "common/orvia_err.h"

namespace orvia {
namespace nimbra {
namespace {

constexpr int kOneYear_s = 31536000;

// A function's static is built on first use, so init and ins do not depend on the order of static
// initialisation.
std::mutex& admin_mutex() {  // guards cache_path() and instance()
  static std::mutex mutex;
  return mutex;
}

std::wstring& cache_path() {
  static std::wstring path;
  return path;
}

std::unique_ptr<cache_sgt_admin>& instance() {
  static std::unique_ptr<cache_sgt_admin> admin;
  return admin;
}

}  // namespace

void cache_sgt_admin::init(std::wstring folder) {
  std::lock_guard<std::mutex> lock(admin_mutex());
  cache_path() = std::move(folder);
}

cache_sgt_admin* cache_sgt_admin::ins() {
  std::lock_guard<std::mutex> lock(admin_mutex());
  if (cache_path().empty()) throw logic_err(L"cache_path is empty");
  if (!instance()) instance() = std::make_unique<cache_sgt_admin>();
  return instance().get();
}

// Called under admin_mutex() by ins(), which has checked the path.
cache_sgt_admin::cache_sgt_admin() {
  // Reads the path without taking the mutex: ins() holds it, and locking it again would deadlock.
  const std::wstring path = cache_path();
  _stgs[service_def::update_30_min] = boost::make_shared<cache_stg>(path, 1800);
  _stgs[service_def::update_10_min] = boost::make_shared<cache_stg>(path, 600);
  _stgs[service_def::update_2_min] = boost::make_shared<cache_stg>(path, 120);
  _stgs[service_def::update_always] = boost::make_shared<cache_stg>(path, 0);
}

cache_sgt_admin::~cache_sgt_admin() = default;

cache_stg* cache_sgt_admin::get_cache_stg(service_def::update_level_t level) {
  const auto found = _stgs.find(level);
  if (found == _stgs.end()) throw logic_err(L"unknown update level");
  return found->second.get();
}

// Level 0 is left out: its lifetime stays 0 in each mode.
void cache_sgt_admin::set_expiry(int level3, int level2, int level1) {
  _stgs.at(service_def::update_30_min)->expiry = level3;
  _stgs.at(service_def::update_10_min)->expiry = level2;
  _stgs.at(service_def::update_2_min)->expiry = level1;
}

void cache_sgt_admin::sys_off_line() { set_expiry(kOneYear_s, kOneYear_s, kOneYear_s); }
// The same lifetimes as the constructor's; change both together.
void cache_sgt_admin::sys_on_line() { set_expiry(1800, 600, 120); }
void cache_sgt_admin::disable_cache() { set_expiry(0, 0, 0); }

}  // namespace nimbra
}  // namespace orvia
