/*
 * Puts a name check, a comparison with the installed cubes, a filter and a cache around an inner
 * cube service. A listing is checked, compared and cached before it is filtered, so the cache also
 * gains entries the caller did not ask for. A lookup tries that cache first and turns to the inner
 * service on a miss. The cache mutex is held just around the map accesses, not during inner calls.
 */
#include "core/cube/cube_svc_agent.h"

#include <algorithm>

#include "core/cube/cube_compare.h"
#include "core/cube/cube_icons.h"
#include "core/cube/cube_names.h"
#include "platform/context/xlogger.h"

namespace orvia {
namespace {

enum class cube_filter { not_installed, installed, all };

// An entry whose key or version could name a path outside its folder, or
// break a file name or a log line, never reaches the platform.
void drop_unsafe_entries(cube_item::sptr_vector_t& catalogue) {
  xlogger_holder* log = log_ins(log_def::main_log);
  const auto unsafe = [log](const cube_item::sptr& entry) {
    // A null entry is removed as well and logged with id 0.
    if (entry && is_safe_catalogue_entry(*entry)) return false;
    XLOG_ERR(log) << L"catalogue entry dropped, the key or version of cube " << (entry ? entry->id : 0)
                  << L" is unsafe";
    return true;
  };
  catalogue.erase(std::remove_if(catalogue.begin(), catalogue.end(), unsafe), catalogue.end());
}

}  // namespace

cube_svc_agent::cube_svc_agent(cube_conf::sptr_map_t* installed, nimbra::cube_svc::sptr inner)
    : installed_(installed), inner_(std::move(inner)) {}

cube_svc_agent::~cube_svc_agent() = default;

int cube_svc_agent::list_cubes(cube_type type, cube_item::sptr_vector_t& out, std::string& err) {
  cube_filter filter = cube_filter::all;
  cube_type sent = type;
  if (type == not_installed_cubes || type == installed_cubes || type == all_cubes) {
    filter = type == not_installed_cubes ? cube_filter::not_installed
                                         : (type == installed_cubes ? cube_filter::installed : cube_filter::all);
    // Types 10 and 20 have a meaning on this side only: a request for 10 is sent as 1, and the
    // reply is then reduced to the installed entries.
    sent = platform_cubes;
  }

  cube_item::sptr_vector_t catalogue;
  const int result = inner_->list_cubes(sent, catalogue, err);
  drop_unsafe_entries(catalogue);
  const cube_item::sptr_vector_t compared = compare_cubes(*installed_, catalogue);
  {
    std::lock_guard<std::mutex> guard(cache_mutex_);
    for (const cube_item::sptr& entry : compared) cache_[cube_key_version(*entry)] = entry;
  }
  // Icons whose download failed a moment ago get a second chance.
  fetch_cube_icons(catalogue);

  cube_item::sptr_vector_t chosen;
  for (const cube_item::sptr& entry : compared) {
    const bool not_installed = entry->install_state == 2;
    // Compares two booleans: under the not_installed filter an entry passes when its install_state
    // is 2, under the installed filter when it is anything else.
    if (filter == cube_filter::all || (filter == cube_filter::not_installed) == not_installed) chosen.push_back(entry);
  }
  out.swap(chosen);
  return result;
}

int cube_svc_agent::set_cube(cube_item& item, std::string pkg_path, std::string& err) {
  return inner_->set_cube(item, std::move(pkg_path), err);
}

bool cube_svc_agent::find(std::wstring& key, std::wstring& version, cube_item::sptr& out, std::string& err) {
  {
    std::lock_guard<std::mutex> guard(cache_mutex_);
    const auto cached = cache_.find(cube_key_version(key, version));
    if (cached != cache_.end()) {
      out = cached->second;
      return true;
    }
  }
  if (!inner_->find(key, version, out, err)) return false;
  if (!out || !is_safe_catalogue_entry(*out)) {
    XLOG_ERR(log_ins(log_def::main_log)) << L"catalogue entry not taken, the key or version of cube "
                                         << (out ? out->id : 0) << L" is unsafe";
    out.reset();
    return false;
  }
  std::lock_guard<std::mutex> guard(cache_mutex_);
  // A request for "NULL" answered with version 1.2 is stored under 1.2, so the next "NULL" request
  // asks the inner service again.
  cache_[cube_key_version(*out)] = out;
  return true;
}

}  // namespace orvia
