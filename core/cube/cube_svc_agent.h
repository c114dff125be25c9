// The platform core's local face of the cloud cube catalogue: the cube
// service over HTTP, plus the comparison with the user's installed cubes,
// the cubes' local icons, a filter by installation state and a cache of
// catalogue entries by key and version. The architect publishes one agent in
// the process context as "cube_svc" (a nimbra::cube_svc*).
//
// Thread-safe: the host's thread and the periodic units call one agent
// together. The cache is guarded by the agent's lock; the installed cubes
// and the settings are read under the platform environment's records lock
// (compare_cubes). The two are never held together and neither is held
// across a request, so a caller holding the records lock may call find.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "cloud/cloud_services.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"

namespace orvia {

class CULMETH_API cube_svc_agent : public nimbra::cube_svc {
 public:
  // The list types list_cubes filters by. Each is sent to the catalogue as
  // type 1; any other type is sent as it is and answered unfiltered.
  static constexpr cube_type not_installed_cubes = platform_cubes;  // 1
  static constexpr cube_type installed_cubes = static_cast<cube_type>(10);
  static constexpr cube_type all_cubes = static_cast<cube_type>(20);

  // `installed` is the entry map of the user's cube list held by the
  // platform environment (brenmar_env::get_my_cubes()->cubes), borrowed for
  // the agent's life and read under the environment's records lock; it must
  // not be null. `inner` is the HTTP cube service, owned by the agent.
  cube_svc_agent(cube_conf::sptr_map_t* installed, nimbra::cube_svc::sptr inner);
  ~cube_svc_agent() override;
  cube_svc_agent(const cube_svc_agent&) = delete;
  cube_svc_agent& operator=(const cube_svc_agent&) = delete;

  // The catalogue of `type` compared with the installed cubes
  // (compare_cubes) and filtered: type 1 the entries not installed, 10 the
  // installed ones, 20 and any other type all of them, in catalogue order.
  // Entries whose key or version is unsafe (is_safe_catalogue_entry) are
  // dropped with a log line. Every entry is cached under its key and version
  // and its icon fetched (a second time for icons still missing; icon
  // failures are only logged). `out` is replaced by the chosen entries,
  // also after a failed reply (then empty). Returns the inner service's
  // result (1: listed) with `err` as it left it; its transport errors leave
  // here before anything is compared or cached.
  int list_cubes(cube_type type, cube_item::sptr_vector_t& out, std::string& err) override;

  // The inner service's set_cube, unchanged.
  int set_cube(cube_item& item, std::string pkg_path, std::string& err) override;

  // The entry of `key` and `version` from the cache without a request;
  // otherwise from the inner service ("NULL": the key's latest entry), then
  // cached under the entry's own key and version. False when the inner
  // service finds none (`out` and `err` as it left them) and when the entry
  // it found has an unsafe key or version (`out` then empty). The inner
  // service's errors leave here with the cache unchanged.
  bool find(std::wstring& key, std::wstring& version, cube_item::sptr& out, std::string& err) override;

 private:
  cube_conf::sptr_map_t* installed_;
  nimbra::cube_svc::sptr inner_;
  std::mutex cache_mutex_;  // guards cache_
  // Catalogue entries by cube_key_version; added or replaced, never removed.
  std::map<std::wstring, cube_item::sptr> cache_;
};

}  // namespace orvia
