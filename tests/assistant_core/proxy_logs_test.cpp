// The proxy's three logs: their files, the "hh:mm.ss " stamp, the info
// threshold, and a kind that the process set up before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "assistant_core/architect.h"
#include "http/http_env.h"
#include "platform/text.h"
#include "tests/assistant_core/ostravel_test_kit.h"
#include "tests/support/build_tree_copy.h"

namespace {

using namespace ostravel_test;

xlogger_holder* log_of(log_def::def_t kind) { return log_ins(kind); }

// Each case needs a process whose logs were never set up: it runs in a copy
// of the binary.
std::string fresh_folder() {
  const std::string folder = test_support::tree() + "/logs";
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

TEST(proxy_logs, lines_carry_hh_mm_dot_ss_and_debug_on_kind_4_is_dropped) {
  IN_BUILD_TREE_WITH({});
  fix_clock(9, 5, 7);
  const std::string folder = fresh_folder();
  XLOG_AT_NAMED(log_of(log_def::main_log), orvia::log_info, "http::server::server") << "made before";
  // A folder ending in a separator: the doubled one is harmless.
  http::http_env::init_logs(platform::utf8_to_wide(folder) + L"\\");
  XLOG_AT_NAMED(log_of(log_def::fps_log), orvia::log_debug, "http::mem_cache_stg::need") << "debug of a strategy";
  XLOG_AT_NAMED(log_of(log_def::fps_log), orvia::log_info, "http::mem_cache::read") << "use mem cache!";
  XLOG_AT_NAMED(log_of(log_def::data_log), orvia::log_error, "http::requ::data_lack::react") << "bad cast";

  EXPECT_EQ(read_file(folder + "/seer_main.log"), "09:05.07 1[info : http::server::server] : made before\n");
  EXPECT_EQ(read_file(folder + "/seer_fps.log"), "09:05.07 1[info : http::mem_cache::read] : use mem cache!\n");
  EXPECT_EQ(read_file(folder + "/seer_data.log"), "09:05.07 1[err: http::requ::data_lack::react] : bad cast\n");
  EXPECT_EQ(log_of(log_def::fps_log)->level->load(), orvia::log_info);
}

TEST(proxy_logs, lines_are_appended_to_what_the_files_held) {
  IN_BUILD_TREE_WITH({});
  fix_clock(23, 59, 58);
  const std::string folder = fresh_folder();
  {
    FILE* old = std::fopen((folder + "/seer_fps.log").c_str(), "w");
    std::fputs("old line\n", old);
    std::fclose(old);
  }
  http::http_env::init_logs(platform::utf8_to_wide(folder));
  XLOG_AT_NAMED(log_of(log_def::fps_log), orvia::log_info, "http::file_cache::write") << "stored";
  EXPECT_EQ(read_file(folder + "/seer_fps.log"), "old line\n23:59.58 1[info : http::file_cache::write] : stored\n");
}

// The browser sets up kind 1 for its program and again for its proxy: each
// file gets every line once, in the format it was set up with.
TEST(proxy_logs, second_setup_of_a_kind_gives_one_prefix_set_per_line) {
  IN_BUILD_TREE_WITH({});
  fix_clock(9, 5, 7);
  const std::string folder = fresh_folder();
  orvia::architect::log_init(platform::utf8_to_wide(folder), L"tarvin");
  XLOG_AT_NAMED(log_of(log_def::main_log), orvia::log_info, "tarvin_app::init") << "one";
  http::http_env::init_logs(platform::utf8_to_wide(folder));
  XLOG_AT_NAMED(log_of(log_def::main_log), orvia::log_info, "http::server::server") << "two";

  EXPECT_EQ(read_file(folder + "/tarvin_main.log"),
            "  2010-03-26 09:05:07  1[info : tarvin_app::init] : one\n"
            "  2010-03-26 09:05:07  2[info : http::server::server] : two\n");
  EXPECT_EQ(read_file(folder + "/seer_main.log"), "09:05.07 1[info : http::server::server] : two\n");
  // The other two proxy logs were set up for the first time.
  XLOG_AT_NAMED(log_of(log_def::data_log), orvia::log_info, "http::resp::head::react") << "three";
  EXPECT_EQ(read_file(folder + "/seer_data.log"), "09:05.07 1[info : http::resp::head::react] : three\n");
}

}  // namespace
