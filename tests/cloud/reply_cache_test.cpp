// The reply cache: levels and freshness judged by file times (set by the
// test, no sleeping), offline and disabled modes, what is stored and what
// never is, and the per-thread accessor.
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cloud/cache_sgt_admin.h"
#include "cloud/curl_accessor.h"
#include "cloud/local_cache_racs_proxy.h"
#include "cloud/remote_utls.h"
#include "common/md5.h"
#include "common/orvia_err.h"
#include "platform/context/context.h"
#include "tests/cloud/cloud_test_env.h"
#include "tests/support/own_log.h"

namespace {

using orvia::nimbra::cache_sgt_admin;
using orvia::nimbra::remote_utls;
using orvia::service_def::update_level_t;
using test_support::http_reply;
namespace fs = std::filesystem;

// Sets the file's last write time `age_s` seconds before now (after now for
// a negative age).
void set_age(const std::string& path, long age_s) {
  // A negative age moves the time ahead: -3600 gives now plus an hour.
  const long when = static_cast<long>(std::time(nullptr)) - age_s;
  // Access and write time get the same whole second with no microseconds, so an age counted in
  // seconds comes out as asked.
  const struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Every test built on this fixture tells the source of an answer by its body: a planted file holds
// a text such as "cached" or "stale", while the server's default route says "fresh". The request
// count at the server backs this up where a body alone would not settle it.
struct reply_cache : ::testing::Test {
  cloud_test::cloud_env env;
  std::string url;

  void SetUp() override {
    env.server.route("/svc.php", http_reply::text(200, "fresh"));
    url = env.server.url("/svc.php?__echo=json&fun=getCubeList&type=1");
  }
  // The path comes from the cache's own naming function, so a planted file lies exactly where a
  // lookup will search. The folder is passed with its trailing slash.
  std::string file_of(const std::string& u) {
    return orvia::local_cache_racs_proxy::cache_file_for(platform::utf8_to_wide(env.cache.path() + "/"), u);
  }
  void store(const std::string& u, const std::string& body, long age_s) {
    // The stream is a temporary and closes at the end of this statement. It has to be closed
    // before set_age, as a later flush would set the write time back to now.
    std::ofstream(file_of(u), std::ios::binary) << body;
    set_age(file_of(u), age_s);
  }
  // Runs one lookup through the calling thread's accessor for `level` and returns whatever was
  // written to the output stream, also after a failed fetch. Outcome and log are optional.
  std::string get(update_level_t level, orvia::acs_result* result = nullptr, xlogger_holder* log = nullptr) {
    std::ostringstream out;
    const auto outcome = remote_utls::get_acs(level)->get(url.c_str(), out, log, 5);
    if (result != nullptr) *result = outcome;
    return out.str();
  }
  // Stores `body` aged `age_s` seconds and looks it up at `level`. A clock
  // second passing between the two would make the file a second older (or,
  // dated ahead, a second nearer) than asked: such a round is run again, so
  // the boundary cases stay exact.
  std::string store_and_get(const std::string& body, long age_s, update_level_t level,
                            orvia::acs_result* result = nullptr) {
    std::string got;
    for (int round = 0; round < 5; ++round) {
      const std::time_t before = std::time(nullptr);
      // Each round plants the file again, because a fetch in the round before may have replaced it
      // with "fresh".
      store(url, body, age_s);
      // Cleared in every round, so hits() afterwards counts only the requests of the round whose
      // body is returned.
      env.server.clear_requests();
      got = get(level, result);
      if (std::time(nullptr) == before) break;
    }
    return got;
  }
  // Counts all directory entries, so a leftover temporary file shows up as well as a finished
  // reply.
  std::size_t files_in_cache() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(env.cache.path()), fs::directory_iterator()));
  }
};

// A plain TEST, not TEST_F: the fixture's environment with its cache folder must not be set up
// here, since the expected error is the one for a cache path that is still empty.
TEST(reply_cache_admin, get_acs_before_init_says_cache_path_is_empty) {
  try {
    remote_utls::get_acs(orvia::service_def::update_2_min);
    FAIL() << "no error";
  } catch (const orvia::logic_err& e) {
    EXPECT_STREQ(e.msg(), L"cache_path is empty");
  }
}

TEST_F(reply_cache, unknown_level_is_refused) {
  // The levels used in these tests run from 0 to 3, so 4 and -1 are the nearest values outside on
  // either side.
  EXPECT_THROW(remote_utls::get_acs(static_cast<update_level_t>(4)), orvia::logic_err);
  EXPECT_THROW(cache_sgt_admin::ins()->get_cache_stg(static_cast<update_level_t>(-1)), orvia::logic_err);
}

// Online, a file is fresh while its age is below the lifetime of the level: 120 s, 600 s and 1800
// s for levels 1 to 3. The limit itself is already stale, so 119 s is served and 120 s is fetched.
// Offline lifts the limit for levels 1 and 3 but leaves level 0 fetching. Disabling the cache
// sends even a file 1 s old to the server, and going offline after that brings the cached answer
// back.
TEST_F(reply_cache, freshness_follows_level_mode_and_file_time) {
  enum mode { online, offline, disabled, disabled_then_offline };
  const long kMonth = 30L * 24 * 3600;
  const struct {
    const char* name;
    mode how;
    int level;
    long age_s;
    bool from_cache;
  } cases[] = {
      {"level 1, 119 s", online, 1, 119, true},
      {"level 1, 120 s", online, 1, 120, false},
      {"level 2, 599 s", online, 2, 599, true},
      {"level 2, 600 s", online, 2, 600, false},
      {"level 3, 1799 s", online, 3, 1799, true},
      {"level 3, 1800 s", online, 3, 1800, false},
      {"level 0, 1 s", online, 0, 1, false},
      {"offline, level 3, a month", offline, 3, kMonth, true},
      {"offline, level 1, a month", offline, 1, kMonth, true},
      {"offline, level 0, 1 s", offline, 0, 1, false},
      {"disabled, level 3, 1 s", disabled, 3, 1, false},
      {"disabled then offline, level 1, a month", disabled_then_offline, 1, kMonth, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cache_sgt_admin* admin = cache_sgt_admin::ins();
    // The admin object is shared by all rows, so each row first goes back online; otherwise it
    // would start in the mode the row before it chose.
    admin->sys_on_line();
    if (c.how == offline) admin->sys_off_line();
    if (c.how == disabled || c.how == disabled_then_offline) admin->disable_cache();
    // Has to come after disable_cache, because this row is about the later call deciding the mode.
    if (c.how == disabled_then_offline) admin->sys_off_line();
    orvia::acs_result result(false);
    const std::string body = store_and_get("cached", c.age_s, static_cast<update_level_t>(c.level), &result);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(body, c.from_cache ? "cached" : "fresh");
    // store_and_get cleared the count before its last lookup, so 0 proves that the server was not
    // asked at all.
    EXPECT_EQ(env.server.hits("/svc.php"), c.from_cache ? 0u : 1u);
  }
}

TEST_F(reply_cache, cache_file_dated_in_the_future_is_stale_at_every_level) {
  // Its negative age counted as fresh for the difference plus the lifetime;
  // a file from the future is stale at every level, online or offline.
  for (bool offline : {false, true}) {
    for (int level : {1, 2, 3}) {
      for (long ahead_s : {1L, 3600L, 86400L * 400}) {
        SCOPED_TRACE(std::string(offline ? "offline" : "online") + ", level " + std::to_string(level) + ", " +
                     std::to_string(ahead_s) + " s ahead");
        cache_sgt_admin::ins()->sys_on_line();
        if (offline) cache_sgt_admin::ins()->sys_off_line();
        // The sign is turned because set_age subtracts: an age of -3600 dates the file one hour
        // ahead.
        EXPECT_EQ(store_and_get("from the future", -ahead_s, static_cast<update_level_t>(level)), "fresh");
        EXPECT_EQ(env.server.hits("/svc.php"), 1u);
        // The reply must replace the file. If the one dated ahead stayed, lookups would go on
        // fetching until the clock had passed its date.
        EXPECT_EQ(test_support::read_file(file_of(url)), "fresh");
      }
    }
  }
  // The last pass of the loop left the shared admin object offline.
  cache_sgt_admin::ins()->sys_on_line();
}

TEST_F(reply_cache, cache_files_are_private_to_the_user) {
  // With mask 022 a file created in the ordinary way with mode 0666 would end up as 0644, so 0600
  // can only come from the code asking for it. The mask belongs to the whole process and is put
  // back at the end.
  const mode_t old_mask = ::umask(022);
  EXPECT_EQ(get(orvia::service_def::update_2_min), "fresh");
  struct stat info {};
  ASSERT_EQ(::stat(file_of(url).c_str(), &info), 0);
  // st_mode also carries the file type; the mask 0777 keeps just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A file an older version left open to others is replaced by a private one.
  ASSERT_EQ(::chmod(file_of(url).c_str(), 0644), 0);
  // Level 0 is needed here: the file is only moments old, and level 1 would serve it without
  // rewriting it.
  EXPECT_EQ(get(orvia::service_def::update_always), "fresh");
  ASSERT_EQ(::stat(file_of(url).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::umask(old_mask);
}

TEST_F(reply_cache, level_0_never_answers_from_cache) {
  // Now, just past, an hour ahead and a year ahead: none of these ages may let level 0 read the
  // file. Four ages make the four hits checked after the loop.
  for (long age : {0L, 1L, -3600L, -86400L * 365}) {
    SCOPED_TRACE(age);
    store(url, "cached", age);
    EXPECT_EQ(get(orvia::service_def::update_always), "fresh");
    // Each successful reply rewrites the file, for the other levels to read.
    EXPECT_EQ(test_support::read_file(file_of(url)), "fresh");
  }
  EXPECT_EQ(env.server.hits("/svc.php"), 4u);
}

TEST_F(reply_cache, fetched_reply_is_stored_under_the_md5_of_its_url) {
  EXPECT_EQ(get(orvia::service_def::update_2_min), "fresh");
  const std::string name = orvia::md5(url).to_string() + ".dat";
  // An MD5 is 32 hex digits, and ".dat" adds 4.
  EXPECT_EQ(name.size(), 36u);
  EXPECT_EQ(test_support::read_file(env.cache.path() + "/" + name), "fresh");
  EXPECT_EQ(files_in_cache(), 1u);  // no temporary file left behind
  // A URL that differs in one parameter has a file of its own.
  EXPECT_NE(file_of(url), file_of(url + "2"));
  EXPECT_EQ(file_of(url), file_of(url));
}

TEST_F(reply_cache, served_reply_is_logged_at_debug_level) {
  store(url, "cached", 1);
  log_test::own_log log;
  log.logger.flush_cached();
  EXPECT_EQ(get(orvia::service_def::update_30_min, nullptr, &log.holder), "cached");
  // Exactly one line: serving from the file logs the hit and nothing more.
  ASSERT_EQ(log.lines->size(), 1u);
  EXPECT_NE(log.lines->at(0).find("[dbg: orvia::local_cache_racs_proxy::get] : get from cache  " + url),
            std::string::npos);
}

TEST_F(reply_cache, failed_fetch_leaves_out_empty_and_the_stale_file_alone) {
  env.server.route("/svc.php", http_reply::text(500, "error page"));
  // 3600 s is far beyond the 120 s of level 1, so the lookup has to go to the server, which now
  // fails.
  store(url, "stale", 3600);
  orvia::acs_result result;
  // Empty means that neither the error page nor the stale body reaches the caller; a failed fetch
  // does not fall back on the old file.
  EXPECT_EQ(get(orvia::service_def::update_2_min, &result), "");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, 500);
  EXPECT_EQ(test_support::read_file(file_of(url)), "stale");
}

TEST_F(reply_cache, half_received_reply_is_never_cached) {
  http_reply cut = http_reply::text(200, std::string(5000, 'h'));
  cut.how = http_reply::delivery::truncated;
  // The body is 5000 characters long, so a cut at 100 bytes ends the transfer well before its
  // announced end.
  cut.cut_after_bytes = 100;
  env.server.route("/svc.php", cut);
  orvia::acs_result result;
  // Even the part that did arrive is kept from the caller, so output may be handed over only once
  // the transfer is complete.
  EXPECT_EQ(get(orvia::service_def::update_2_min, &result), "");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(files_in_cache(), 0u);
}

TEST_F(reply_cache, password_url_is_never_cached) {
  env.server.route("/svc.php", http_reply::text(200, "user reply"));
  const std::string login = env.server.url("/svc.php?__echo=json&fun=userLogin&username=u&password=p");
  // The second round is the real check: at a level with a 1800 s lifetime, a stored first reply
  // would answer it and the server would count one hit instead of two.
  for (int i = 0; i < 2; ++i) {
    std::ostringstream out;
    log_test::own_log log;
    log.logger.flush_cached();
    EXPECT_TRUE(remote_utls::get_acs(orvia::service_def::update_30_min)->get(login.c_str(), out, &log.holder, 5).ok);
    EXPECT_EQ(out.str(), "user reply");
    // The password must not reach the log either, whichever line mentions the URL.
    for (const auto& line : *log.lines) EXPECT_EQ(line.find("password=p"), std::string::npos) << line;
  }
  EXPECT_EQ(env.server.hits("/svc.php"), 2u);
  EXPECT_EQ(files_in_cache(), 0u);
}

TEST_F(reply_cache, cached_reply_is_written_to_a_temporary_file_and_renamed) {
  // The two bodies differ in letter and length, so a file that was cut short, mixed or empty
  // equals neither of them.
  const std::string a(200000, 'a');
  const std::string b(300000, 'b');
  std::atomic<int> calls{0};
  env.server.route("/svc.php", [&](const test_support::http_request_record&) {
    // Even calls get a and odd calls get b, so each fetch changes the content the reader may see.
    return http_reply::text(200, calls++ % 2 == 0 ? a : b);
  });
  get(orvia::service_def::update_always);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string seen = test_support::read_file(file_of(url));
      if (seen != a && seen != b) ++torn;
    }
  });
  // Level 0 makes each of the 30 calls fetch and rewrite the file while the reader keeps opening
  // it. Without a rename in one step, the reader would catch a half-written file and count it as
  // torn.
  for (int i = 0; i < 30; ++i) get(orvia::service_def::update_always);
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(files_in_cache(), 1u);
}

TEST_F(reply_cache, calls_of_one_thread_share_its_accessor_and_cookies) {
  http_reply set = http_reply::text(200, "set");
  set.headers = {{"Set-Cookie", "session=42; Path=/"}};
  env.server.route("/set", set);
  env.server.route("/next", http_reply::text(200, "next"));
  // Level 0 sends each call to the server, so the cookie header of every request can be seen
  // there.
  auto fetch = [&](const std::string& path) {
    std::ostringstream out;
    remote_utls::get_acs(orvia::service_def::update_always)->get(env.server.url(path).c_str(), out, nullptr, 5);
  };
  fetch("/set");
  // The thread's accessor is kept under "CURL" as a shared pointer. any_cast needs exactly this
  // type and throws if the slot is empty or holds another.
  const auto first = boost::any_cast<orvia::remote_accessor::sptr>(orvia::thread_context::get(L"CURL"));
  fetch("/next");
  const auto second = boost::any_cast<orvia::remote_accessor::sptr>(orvia::thread_context::get(L"CURL"));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(env.server.requests().back().header("Cookie"), "session=42");

  orvia::remote_accessor* other = nullptr;
  // A new thread starts without an accessor and makes its own on the first fetch. `other` is a
  // bare address for comparison only and must not be dereferenced after clear(). As `first` still
  // holds the main thread's accessor, that address cannot have been reused.
  std::thread([&] {
    fetch("/next");
    other = boost::any_cast<orvia::remote_accessor::sptr>(orvia::thread_context::get(L"CURL")).get();
    orvia::thread_context::clear();
  }).join();
  EXPECT_NE(other, first.get());
  EXPECT_EQ(env.server.requests().back().header("Cookie"), "");  // not shared between threads
}

TEST_F(reply_cache, posts_pass_through_the_cache_unchanged) {
  env.server.route("/up", http_reply::text(200, "stored"));
  std::istringstream in("value");
  std::ostringstream out;
  // A GET at this level would be stored, so the empty cache folder below shows that the POST
  // itself bypasses storing.
  const auto result = remote_utls::get_acs(orvia::service_def::update_30_min)
                          ->post(env.server.url("/up").c_str(), "confVal", in, out);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(out.str(), "stored");
  EXPECT_EQ(files_in_cache(), 0u);
}

TEST_F(reply_cache, get_ori_acs_gives_a_new_uncached_accessor) {
  // Both pointers are held at once, so different addresses really mean two objects.
  const auto a = remote_utls::get_ori_acs();
  const auto b = remote_utls::get_ori_acs();
  EXPECT_NE(a.get(), b.get());
  std::ostringstream out;
  EXPECT_TRUE(a->get(url.c_str(), out, nullptr, 5).ok);
  EXPECT_EQ(files_in_cache(), 0u);
}

}  // namespace
