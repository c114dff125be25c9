// Service addresses: environment choice, the address table, the clear error
// before any choice and switching while other threads build addresses.
#include "cloud/service_provider.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/orvia_err.h"
#include "platform/settings.h"

namespace {

using orvia::nimbra::service_provider;

// Each base setting gets a value naming its kind and environment.
void set_distinct_bases() {
  for (const char* kind : {"service", "admin", "download"})
    for (const char* env : {"dev", "alpha", "release"})
      ::setenv(platform::setting_variable(std::string(kind) + "_" + env + "_base").c_str(),
               (std::string("http://") + kind + "." + env).c_str(), 1);
}

// The provider is shared through ins(), so this needs a process in which no environment has been
// chosen yet.
TEST(service_provider, getters_before_an_environment_is_chosen_raise_a_clear_error) {
  try {
    service_provider::ins()->svc_addr();
    FAIL() << "no error";
  } catch (const orvia::logic_err& e) {
    EXPECT_STREQ(e.msg(), L"no cloud service environment chosen");
  }
  EXPECT_THROW(service_provider::ins()->setup_addr(), orvia::logic_err);
}

TEST(service_provider, using_svc_chooses_dev_alpha_or_release) {
  set_distinct_bases();
  const struct {
    // 0 is dev and 1 is alpha; every other status tried here, including 7 and -1, ends at release.
    int status;
    const char* env;
  } cases[] = {{0, "dev"}, {1, "alpha"}, {2, "release"}, {7, "release"}, {-1, "release"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    service_provider::ins()->using_svc(c.status);
    const std::string env = c.env;
    EXPECT_EQ(service_provider::ins()->svc_addr(), "http://service." + env + "/svc.php?__echo=json");
    EXPECT_EQ(service_provider::ins()->admin_svc_addr(), "http://admin." + env + "/svc.php?__echo=json");
    EXPECT_EQ(service_provider::ins()->live_addr(), "http://service." + env + "/live.html");
    EXPECT_EQ(service_provider::ins()->nimbra_addr(), "http://service." + env + "/");
    EXPECT_EQ(service_provider::ins()->setup_addr(), "http://download." + env + "/vl/velmora-setup.exe");
    EXPECT_EQ(service_provider::ins()->setup_drassel_addr(),
              "http://download." + env + "/vl/velmora-drassel-setup.exe");
  }
}

TEST(service_provider, named_choices_and_copies_follow_the_last_call) {
  set_distinct_bases();
  service_provider::ins()->using_alpha_svcs();
  EXPECT_EQ(service_provider::ins()->live_addr(), "http://service.alpha/live.html");
  service_provider::ins()->using_dev_svcs();
  EXPECT_EQ(service_provider::ins()->live_addr(), "http://service.dev/live.html");
  service_provider copy;
  // The copy takes over the environment chosen at this moment, dev. The switch to release that
  // follows reaches only the shared object.
  copy = *service_provider::ins();
  service_provider::ins()->using_release_svcs();
  EXPECT_EQ(copy.live_addr(), "http://service.dev/live.html");
  EXPECT_EQ(service_provider::ins()->live_addr(), "http://service.release/live.html");
}

TEST(service_provider, default_bases_use_https) {
  service_provider::ins()->using_release_svcs();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(service_provider::ins()->svc_addr().rfind("https://", 0), 0u);
  EXPECT_EQ(service_provider::ins()->setup_addr().rfind("https://", 0), 0u);
}

TEST(service_provider, each_default_base_is_an_https_scheme_and_host_only) {
  for (const char* kind : {"service", "admin", "download"}) {
    for (const char* env : {"dev", "alpha", "release"}) {
      const std::string name = std::string(kind) + "_" + env + "_base";
      SCOPED_TRACE(name);
      ::unsetenv(platform::setting_variable(name).c_str());
      // With the variable just removed, this returns the built-in default.
      const std::string base = platform::setting(name);
      // ASSERT rather than EXPECT, since substr(8) throws on a text shorter than 8 characters.
      ASSERT_EQ(base.rfind("https://", 0), 0u) << base;
      const std::string host = base.substr(8);
      EXPECT_FALSE(host.empty());
      // The provider appends paths that begin with a slash, so a base ending in one would give
      // "//svc.php". A port would pass, as the colon is not in the list.
      EXPECT_EQ(host.find_first_of("/?#@ "), std::string::npos) << base;
    }
  }
}

}  // namespace
