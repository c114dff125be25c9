// The factory that hands every service call its accessor.
// Thread-safe; the accessors it returns belong to the calling thread.
#pragma once

#include "cloud/cache_stg.h"
#include "cloud/nimbra_api.h"
#include "cloud/remote_accessor.h"

namespace orvia {
namespace nimbra {

class NIMBRA_API remote_utls {
 public:
  // A new caching accessor of `level` (its folder and lifetime as they are
  // now) around the calling thread's libcurl accessor, which is created on
  // the thread's first call and kept in its thread context under "CURL", so
  // every call of one thread shares its connections and cookies. Raises
  // logic_err "cache_path is empty" before cache_sgt_admin::init and
  // "unknown update level" for a level outside 0 to 3.
  static remote_accessor::sptr get_acs(service_def::update_level_t level);
  // A new libcurl accessor without observer, owned by the returned pointer
  // only: no cache, no sharing.
  static remote_accessor::sptr get_ori_acs();
};

}  // namespace nimbra
}  // namespace orvia
