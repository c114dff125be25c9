// The per-process administrator of the reply cache's lifetimes: one rule per
// update level, switched between the online, offline and disabled sets.
//
//   level | online   | offline (sys_off_line) | disabled (disable_cache)
//   0     | 0 s      | 0 s                    | 0 s
//   1     | 120 s    | 31,536,000 s           | 0 s
//   2     | 600 s    | 31,536,000 s           | 0 s
//   3     | 1,800 s  | 31,536,000 s           | 0 s
//
// Thread-safe: the instance is built once under a lock; lifetimes are
// atomic, so going offline while task threads build accessors is safe.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>

#include "cloud/cache_stg.h"
#include "cloud/nimbra_api.h"

namespace orvia {
namespace nimbra {

class NIMBRA_API cache_sgt_admin {
 public:
  // Sets the cache folder (it should end in a separator). The rules keep the
  // folder they took when the instance was built.
  static void init(std::wstring folder);
  // The one instance, built on the first call. Raises orvia::logic_err
  // "cache_path is empty" while no folder is set.
  static cache_sgt_admin* ins();

  // The rule of `level`, owned by the administrator. Raises orvia::logic_err
  // "unknown update level" for a value outside 0 to 3.
  cache_stg* get_cache_stg(service_def::update_level_t level);

  // Levels 3, 2, 1 to one year.
  void sys_off_line();
  // Levels 3, 2, 1 to 1,800, 600, 120 seconds.
  void sys_on_line();
  // Levels 3, 2, 1 to 0.
  void disable_cache();

  cache_sgt_admin();
  ~cache_sgt_admin();
  cache_sgt_admin(const cache_sgt_admin&) = delete;
  cache_sgt_admin& operator=(const cache_sgt_admin&) = delete;

 private:
  void set_expiry(int level3, int level2, int level1);

  std::map<service_def::update_level_t, boost::shared_ptr<cache_stg>> _stgs;
};

}  // namespace nimbra
}  // namespace orvia
