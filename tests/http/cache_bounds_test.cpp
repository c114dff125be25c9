// The file cache's bounds through the real proxy over a private cache
// folder: one entry (a larger reply passes whole and is not kept), the
// folder's total (the oldest entries go first) and the failed fills kept
// aside. The bounds are set small through their settings; every file counts
// as its size rounded up to a whole 4 KiB.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "http/file_cache.h"
#include "http/mem_cache.h"
#include "http/not_catch.h"
#include "http/power_caches_ctrl.h"
#include "tests/http/cache_test_kit.h"
#include "tests/http/proxy_test_kit.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

const std::string kPng = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";

// An image reply whose whole text is `size` bytes, with or without its
// length in the head.
std::string image_of_size(std::size_t size, bool with_length) {
  std::string head = kPng;
  if (with_length) {
    // The length's own digits count too: try until the sizes agree.
    for (std::size_t body = size - head.size() - 4;; --body) {
      const std::string h = head + "Content-Length: " + std::to_string(body) + "\r\n\r\n";
      if (h.size() + body == size) return h + std::string(body, 'p');
    }
  }
  head += "\r\n";
  return head + std::string(size - head.size(), 'q');
}

class cache_bounds : public ::testing::Test {
 protected:
  // Sets the bounds (empty: the compiled-in one) and starts the caching
  // proxy over a fresh folder.
  void start(const char* entry_bytes, const char* folder_bytes, const char* failed_bytes) {
    set("VELMORA_SETTING_PROXY_FILE_CACHE_ENTRY_BYTES", entry_bytes);
    set("VELMORA_SETTING_PROXY_FILE_CACHE_FOLDER_BYTES", folder_bytes);
    set("VELMORA_SETTING_PROXY_FILE_CACHE_FAILED_BYTES", failed_bytes);
    http::mem_cache_store::instance().clear();
    proxy.reset(new running_proxy(http::strategy_pair(boost::make_shared<http::power_caches_ctrl>(wide(dir)),
                                                      boost::make_shared<http::not_catch>())));
  }
  void TearDown() override {
    proxy.reset();
    for (const char* name : {"VELMORA_SETTING_PROXY_FILE_CACHE_ENTRY_BYTES",
                             "VELMORA_SETTING_PROXY_FILE_CACHE_FOLDER_BYTES",
                             "VELMORA_SETTING_PROXY_FILE_CACHE_FAILED_BYTES"}) {
      ::unsetenv(name);
    }
  }
  static void set(const char* name, const char* value) {
    if (*value) ::setenv(name, value, 1);
  }

  // A GET of `path` from `origin` through the proxy; waits until the
  // exchange's chain is gone (its caches have finished).
  std::string get(const scripted_origin& origin, const std::string& path) {
    const std::string reply =
        round_trip(proxy->port(), "GET " + path + " HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n", nullptr, 60s);
    ++exchanges;
    EXPECT_EQ(main.wait_for("release connection_impl cnn count", exchanges), exchanges);
    return reply;
  }
  std::string host_folder(const scripted_origin& origin) const {
    return dir + "/127.0.0.1_" + std::to_string(origin.port());
  }
  std::string entry_of(const scripted_origin& origin, const std::string& path) const {
    return host_folder(origin) + "/" + shared_key("GET", path, origin.host()) + ".cache";
  }
  std::string failed_of(const scripted_origin& origin, const std::string& path) const {
    return dir + "/faild_cache/" + shared_key("GET", path, origin.host()) + ".cache";
  }
  // Makes a file look `age` old.
  static void age(const std::string& path, std::chrono::seconds how_old) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - how_old);
  }

  shared_lines main{log_def::main_log};
  shared_lines caches{log_def::fps_log};
  std::string dir = fresh_folder("cache_bounds");
  std::unique_ptr<running_proxy> proxy;
  int exchanges = 0;
};

TEST_F(cache_bounds, entry_at_its_bound_is_kept_and_a_larger_reply_passes_whole_and_is_not) {
  start("3000", "", "");
  const struct {
    const char* name;
    std::string reply;
    bool kept;
  } rows[] = {
      {"length given, at the bound", image_of_size(3000, true), true},
      {"length given, one byte more", image_of_size(3001, true), false},
      {"length given, far more", image_of_size(50000, true), false},
      {"read to the close, at the bound", image_of_size(3000, false), true},
      {"read to the close, one byte more", image_of_size(3001, false), false},
      {"read to the close, far more", image_of_size(300000, false), false},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    scripted_origin origin({{row.reply}});
    const std::string path = "/e" + std::to_string(++n) + ".png";
    EXPECT_TRUE(get(origin, path) == row.reply);
    EXPECT_EQ(file_exists(entry_of(origin, path)), row.kept);
    if (row.kept) {
      EXPECT_TRUE(file_text(entry_of(origin, path)) == row.reply);
    } else {
      // No entry, no fill left behind, nothing set aside as failed.
      EXPECT_EQ(folder_names(host_folder(origin)), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(folder_names(dir + "/faild_cache"), std::vector<std::string>{});
  EXPECT_EQ(caches.count("reply too long for the file cache: "), 4);
}

TEST_F(cache_bounds, folder_over_its_bound_loses_its_oldest_entries_down_to_three_quarters) {
  // Four entries of one 4 KiB unit each make the bound.
  start("", "16384", "");
  scripted_origin origin({{image_of_size(1000, true)}});
  std::vector<std::string> entries;
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/f" + std::to_string(i) + ".png";
    get(origin, path);
    entries.push_back(entry_of(origin, path));
    ASSERT_TRUE(file_exists(entries.back())) << path;
    // Stored one hour apart, the first the oldest.
    age(entries.back(), std::chrono::hours(10 - i));
    if (i < 4) {
      EXPECT_EQ(caches.count("cache folder over its bound"), 0) << "at the bound after " << path;
    }
  }
  // The fifth passed the bound: the two oldest went, with their locks.
  EXPECT_EQ(caches.count("cache folder over its bound: removed 2 entries"), 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(file_exists(entries[i]), i >= 2) << i;
    const std::string lock = entries[i].substr(0, entries[i].size() - 6) + ".lock";
    EXPECT_EQ(file_exists(lock), i >= 2) << i;
  }
  // A removed entry is fetched afresh and stored again.
  get(origin, "/f0.png");
  EXPECT_EQ(origin.connections(), 6u);
  EXPECT_TRUE(file_exists(entries[0]));
}

TEST_F(cache_bounds, folder_found_over_its_bound_at_start_is_trimmed_oldest_first) {
  // Five entries another run left, one unit each, the first the oldest.
  const std::string folder = dir + "/h.test";
  std::filesystem::create_directories(folder);
  std::vector<std::string> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back(folder + "/" + shared_key("GET", "/s" + std::to_string(i), "h.test") + ".cache");
    std::ofstream(entries.back(), std::ios::binary) << image_of_size(900, true);
    std::ofstream(entries.back().substr(0, entries.back().size() - 6) + ".lock", std::ios::binary);
    age(entries.back(), std::chrono::hours(10 - i));
  }
  start("", "16384", "");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(file_exists(entries[i]), i >= 2) << i;
}

TEST_F(cache_bounds, failed_fills_kept_aside_stay_within_their_bound_oldest_first) {
  // Two units of failed fills; each reply below announces more than it sends.
  start("", "", "8192");
  const std::string cut = kPng + "Content-Length: 4000\r\n\r\n" + std::string(500, 'c');
  scripted_origin origin({{cut}});
  std::vector<std::string> failed;
  for (int i = 0; i < 3; ++i) {
    const std::string path = "/c" + std::to_string(i) + ".png";
    get(origin, path);
    failed.push_back(failed_of(origin, path));
    ASSERT_TRUE(file_exists(failed.back())) << path;
    age(failed.back(), std::chrono::hours(10 - i));
    // The failed fill's lock goes with it.
    EXPECT_EQ(folder_names(host_folder(origin)), std::vector<std::string>{}) << path;
  }
  EXPECT_FALSE(file_exists(failed[0]));
  EXPECT_TRUE(file_exists(failed[1]));
  EXPECT_TRUE(file_exists(failed[2]));
}

}  // namespace
}  // namespace http_test
