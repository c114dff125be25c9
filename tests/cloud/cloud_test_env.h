// Shared set-up of the cloud client's tests: every base address pointed at
// the test's local server, and a cache folder of the test's own.
#pragma once

#include <cstdlib>
#include <string>

#include "cloud/cache_sgt_admin.h"
#include "cloud/service_provider.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"

namespace cloud_test {

// Points the nine base-address settings at `base` and chooses the release
// environment.
inline void point_services_at(const std::string& base) {
  for (const char* kind : {"service", "admin", "download"})
    for (const char* env : {"dev", "alpha", "release"})
      ::setenv(platform::setting_variable(std::string(kind) + "_" + env + "_base").c_str(), base.c_str(), 1);
  orvia::nimbra::service_provider::ins()->using_release_svcs();
}

// A local server, the services pointed at it and the reply cache in a
// fresh folder.
struct cloud_env {
  test_support::http_test_server server;
  test_support::temp_folder cache;

  cloud_env() {
    point_services_at(server.base_url());
    orvia::nimbra::cache_sgt_admin::init(platform::utf8_to_wide(cache.path() + "/"));
  }
};

}  // namespace cloud_test
