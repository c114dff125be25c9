#include "cloud/remote_utls.h"

#include <boost/make_shared.hpp>

#include "cloud/cache_sgt_admin.h"
#include "cloud/curl_accessor.h"
#include "cloud/local_cache_racs_proxy.h"
#include "platform/context/context.h"

namespace orvia {
namespace nimbra {
namespace {

const wchar_t kThreadAccessorKey[] = L"CURL";

// The calling thread's accessor: the one under "CURL" in its thread context,
// or a new one stored there. A value of another type under the key is
// replaced rather than trusted.
remote_accessor::sptr thread_accessor() {
  if (thread_context::has(kThreadAccessorKey)) {
    const boost::any held = thread_context::get(kThreadAccessorKey);
    if (const auto* acs = boost::any_cast<remote_accessor::sptr>(&held)) {
      if (*acs) return *acs;
    }
  }
  remote_accessor::sptr acs(new curl_accessor(nullptr));
  thread_context::set(kThreadAccessorKey, boost::any(acs));
  return acs;
}

}  // namespace

remote_accessor::sptr remote_utls::get_acs(service_def::update_level_t level) {
  cache_stg* rule = cache_sgt_admin::ins()->get_cache_stg(level);
  return boost::make_shared<local_cache_racs_proxy>(thread_accessor(), rule->cache_path, rule->expiry.load());
}

remote_accessor::sptr remote_utls::get_ori_acs() { return remote_accessor::sptr(new curl_accessor(nullptr)); }

}  // namespace nimbra
}  // namespace orvia
