// Shared set-up of the install and cube-check tests: the platform
// environment started on the test's private data home, a local server as
// catalogue and download host, a publisher of the test's own that the
// platform trusts, and the hub's signal 11 counted.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "common/cube_item.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/cloud/cloud_test_env.h"
#include "tests/core/cube/cube_package_kit.h"
#include "tests/support/own_log.h"

namespace install_test {

namespace fs = std::filesystem;

struct install_env : ::testing::Test {
  cloud_test::cloud_env cloud;
  test_support::temp_folder work;
  publisher signer;
  orvia::brenmar_env* env = orvia::brenmar_env::ins();
  log_test::own_log log;
  std::mutex signal_mutex;  // guards announced
  std::vector<orvia::cube_item*> announced;
  boost::signals2::scoped_connection announcements;

  void SetUp() override {
    log.logger.flush_cached();
    env->start_init(L"velmora_brenmar", nullptr);
    signer.trust();
    announcements = orvia::neo::ins()->cube_downloaded.connect([this](orvia::cube_item* item) {
      std::lock_guard<std::mutex> guard(signal_mutex);
      announced.push_back(item);
    });
  }

  orvia::brenmar_conf* conf() { return env->get_brenmar_conf(); }
  std::string modules() { return platform::native_path(conf()->modules_path()); }
  std::string runtime() { return platform::native_path(conf()->runtime_path()); }
  std::string cache() { return platform::native_path(conf()->cache_path()); }
  std::string install_folder(const std::string& key, const std::string& version) {
    return modules() + key + "-" + version;
  }
  std::string runtime_library(const std::string& key, const std::string& version) {
    return runtime() + key + "_" + version + ".so";
  }
  // Files below the modules folder whose name starts with ".staging-".
  int staging_left() {
    int count = 0;
    if (!fs::exists(modules())) return 0;
    for (const auto& entry : fs::directory_iterator(modules()))
      if (entry.path().filename().string().rfind(".staging-", 0) == 0) ++count;
    return count;
  }

  // Serves `bytes` as /pkg/<name>; returns the URL.
  std::string serve(const std::string& name, const std::string& bytes) {
    cloud.server.route("/pkg/" + name, test_support::http_reply::text(200, bytes));
    return cloud.server.url("/pkg/" + name);
  }
  // A signed package of `key` served under key-version.7z.
  std::string serve_signed(const std::string& key, const std::string& version) {
    return serve(key + "-" + version + ".7z", package_of(signed_cube(key, signer), work.path()));
  }

  static orvia::cube_item entry(const std::string& key, const std::string& version, const std::string& url) {
    orvia::cube_item item;
    item.id = 7;
    item.key = platform::utf8_to_wide(key);
    item.version = platform::utf8_to_wide(version);
    item.pkg_url = platform::utf8_to_wide(url);
    item.lifestatus = L"normal";
    return item;
  }

  std::size_t announcements_seen() {
    std::lock_guard<std::mutex> guard(signal_mutex);
    return announced.size();
  }
  bool logged(const std::string& part) const {
    for (const auto& line : *log.lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace install_test
