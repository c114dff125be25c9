// What the cloud client shares between threads: the chosen environment and
// the cache lifetimes. Built under ThreadSanitizer too (label threaded).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cloud/cache_sgt_admin.h"
#include "cloud/remote_utls.h"
#include "cloud/service_provider.h"
#include "platform/context/context.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

using orvia::nimbra::cache_sgt_admin;
using orvia::nimbra::service_provider;

TEST(cloud_threads, switching_environments_is_safe_while_other_threads_build_addresses) {
  for (const char* env : {"dev", "alpha", "release"})
    ::setenv(platform::setting_variable(std::string("service_") + env + "_base").c_str(),
             (std::string("http://service.") + env).c_str(), 1);
  service_provider::ins()->using_dev_svcs();
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string svc = service_provider::ins()->svc_addr();
        if (svc != "http://service.dev/svc.php?__echo=json" && svc != "http://service.alpha/svc.php?__echo=json" &&
            svc != "http://service.release/svc.php?__echo=json")
          ++mixed;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) service_provider::ins()->using_svc(i % 3);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed.load(), 0);
}

TEST(cloud_threads, going_offline_is_safe_while_threads_build_accessors) {
  test_support::temp_folder cache;
  cache_sgt_admin::init(platform::utf8_to_wide(cache.path() + "/"));
  std::atomic<bool> stop{false};
  std::atomic<int> built{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        if (orvia::nimbra::remote_utls::get_acs(orvia::service_def::update_30_min)) ++built;
      }
      orvia::thread_context::clear();
    });
  }
  for (int i = 0; i < 2001; ++i) {  // ends with sys_on_line
    cache_sgt_admin* admin = cache_sgt_admin::ins();
    if (i % 3 == 0) admin->sys_off_line();
    if (i % 3 == 1) admin->disable_cache();
    if (i % 3 == 2) admin->sys_on_line();
  }
  // On a loaded machine the workers may not have run yet; the cache is
  // online again now, so each of them builds before long.
  while (built.load() < 4) std::this_thread::yield();
  stop = true;
  for (auto& t : workers) t.join();
  EXPECT_GE(built.load(), 4);
  EXPECT_EQ(cache_sgt_admin::ins()->get_cache_stg(orvia::service_def::update_30_min)->expiry.load(), 1800);
}

}  // namespace
