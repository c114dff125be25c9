// What the assistant environment gives other processes and the launcher:
// the inter-process archives read back by a process of their own, the HTTP
// cache it deletes, and the lines it logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/conf_archive.h"
#include "common/log_setup.h"
#include "kestin_env_files.h"
#include "platform/context/ipc_context.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace env_test;

// The members the reader process printed, by "<key>.<member>".
std::map<std::string, std::string> read_by_another_process() {
  // The exit code is checked with EXPECT because ASSERT cannot be used in a function that returns
  // a value. After a failed run the map is simply short, and the callers' lookups then give "" and
  // fail one by one.
  const auto result = test_support::run_child(test_support::binary_folder() + "/kestin_archive_reader", {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::map<std::string, std::string> members;
  size_t start = 0;
  // A line counts once its '\n' is found, so an unfinished tail of the output is dropped.
  for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = result.out.substr(start, end - start);
    const size_t equals = line.find('=');
    // The split is at the first '=', so a value may itself hold '='. A line without one is
    // skipped, and a repeated name keeps its last value.
    if (equals != std::string::npos) members[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return members;
}

// Must run before start_init, which reads this file. The password is a marker text that the tests
// can look for in memory and in what the reader process prints.
void write_user(const std::string& data_home) {
  write_text(data_home + "/conf/current_user.json",
             R"({ "id" : 42, "username" : "张三 农场", "email" : "z@x", "create" : "2010-03-26 14:05:09", )"
             R"("password" : "ENCIPHERED" })");
}

// The start writes the archives, and the reader process then prints them. Checking from a second
// process shows that the values left this one, rather than being found again in its own memory.
TEST(kestin_env, another_process_reads_both_archives_with_the_start_values) {
  IN_KESTIN_TREE();
  write_user(appdata());
  orvia::kestin_env env;
  env.start_init(L"kestin", nullptr);
  // Changes after the start stay out of the archives.
  orvia::kestin_conf other;
  // Set after the start: if set_kestin_conf published again, the reader would print "/changed"
  // instead of the data home.
  other.appdata_home = L"/changed";
  env.set_kestin_conf(other);

  auto members = read_by_another_process();
  EXPECT_EQ(members["library_version"], "5");
  EXPECT_EQ(members["kestin_conf.appdata_home"], appdata());
  EXPECT_EQ(members["kestin_conf.kestin_home"], kestin_home());
  EXPECT_EQ(members["user_profile.id"], "42");
  EXPECT_EQ(members["user_profile.username"], "张三 农场");
  EXPECT_EQ(members["user_profile.email"], "z@x");
  EXPECT_EQ(members["user_profile.create"], "2010-03-26 14:05:09");
  // The user file above has neither spare member, so both arrive as 0.
  EXPECT_EQ(members["user_profile.spare_flag"], "0");
  EXPECT_EQ(members["user_profile.spare_value"], "0");
  // The count must come before the lookup on the next line: operator[] inserts an empty entry for
  // a missing name, after which the count would be 1 whatever the reader had printed. Together the
  // two lines show that the member is present and empty.
  EXPECT_EQ(members.count("user_profile.password"), 1u);
  EXPECT_EQ(members["user_profile.password"], "");  // held by the environment, never published
  EXPECT_EQ(env.get_user_profile()->password, L"ENCIPHERED");
}

// Without IN_KESTIN_TREE the data home comes from VELMORA_COMMON_APPDATA with "/velmora" added,
// and the kestin home is the folder of the test binary. The variable has to be set before the
// start.
TEST(kestin_env, archives_carry_a_chinese_data_home_to_another_process) {
  test_support::temp_folder folder;
  const std::string common = folder.path() + "/农场 数据";
  ::setenv("VELMORA_COMMON_APPDATA", common.c_str(), 1);
  // The user file goes into the derived home, not into the folder that the variable names.
  write_user(common + "/velmora");
  orvia::kestin_env env;
  env.start_init(L"农场世界", nullptr);
  EXPECT_EQ(env.world_name(), L"农场世界");

  std::wstring text;
  ASSERT_TRUE(orvia::ipc::context::ins().get_impl(L"kestin_conf", text));
  // In the archive text a string follows its own length, as in "22 serialization::archive".
  // Lengths count wide characters, not UTF-8 bytes: "农场 数据" adds 5, though it takes 13 bytes. The
  // 8 is the length of "/velmora", so a common folder of 30 characters gives 38.
  EXPECT_EQ(text, L"22 serialization::archive 5 0 0 " + std::to_wstring(wide(common).size() + 8) + L" " + wide(common) +
                      L"/velmora " + std::to_wstring(wide(test_support::binary_folder()).size()) + L" " +
                      wide(test_support::binary_folder()));
  auto members = read_by_another_process();
  EXPECT_EQ(members["kestin_conf.appdata_home"], common + "/velmora");
  EXPECT_EQ(members["user_profile.username"], "张三 农场");
}

// A sibling file in the same kestin folder shows that the deletion stops at http_cache, and the
// nested cd.cache shows that it goes down into subfolders.
TEST(kestin_env, clear_cache_deletes_the_http_cache_folder_only) {
  IN_KESTIN_TREE();
  started_env started;
  const std::string cache = appdata("/cache/kestin/http_cache");
  write_text(cache + "/ab/cd.cache", "reply");
  write_text(appdata("/cache/kestin/other.dat"), "kept");
  started.env.clear_cache();
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_EQ(test_support::read_file(appdata("/cache/kestin/other.dat")), "kept");
  // A missing folder counts as success, so a second call in a row answers true.
  EXPECT_TRUE(started.env.clear_cache());  // nothing there: nothing to do, nothing logged
  EXPECT_FALSE(started.logged("http cache not deleted"));
}

// Two accounts are laid out under cookies, and both go in one call, while the neighbouring
// http_cache and flash_cookie folders must survive it.
TEST(kestin_env, clear_cookie_deletes_the_cookies_folder_only_and_never_through_a_link) {
  IN_KESTIN_TREE();
  started_env started;
  const std::string cookies = appdata("/cache/kestin/cookies");
  write_text(cookies + "/qqfarm/qzone_10001_s1/cookies.sqlite", "jar");
  write_text(cookies + "/qqfarm/qzone_10002_s1/cookies.sqlite-journal", "journal");
  write_text(appdata("/cache/kestin/http_cache/ab/cd.cache"), "kept");
  write_text(appdata("/cache/kestin/flash_cookie/qqfarm/qzone_10001_s1/local.sol"), "kept");
  EXPECT_TRUE(started.env.clear_cookie());
  EXPECT_FALSE(fs::exists(cookies));
  EXPECT_EQ(test_support::read_file(appdata("/cache/kestin/http_cache/ab/cd.cache")), "kept");
  EXPECT_EQ(test_support::read_file(appdata("/cache/kestin/flash_cookie/qqfarm/qzone_10001_s1/local.sol")), "kept");
  EXPECT_TRUE(started.env.clear_cookie());  // nothing there: nothing to do, nothing logged
  EXPECT_FALSE(started.logged("cookies not deleted"));
  // Behind a link, the folder stays and the refusal is logged and answered.
  test_support::temp_folder outside;
  // The outside folder has the same layout as the data home, so a deletion that followed the link
  // would find this jar and remove it.
  write_text(outside.path() + "/cache/kestin/cookies/qqfarm/a/cookies.sqlite", "jar");
  // The real folder has to go first, because a symlink cannot be created under a name that is
  // already taken.
  fs::remove_all(appdata("/cache/kestin"));
  fs::create_directory_symlink(outside.path() + "/cache/kestin", appdata("/cache/kestin"));
  // The link sits one level above the cookies folder, so looking at the last path component alone
  // would not notice it.
  EXPECT_FALSE(started.env.clear_cookie());
  EXPECT_EQ(test_support::read_file(outside.path() + "/cache/kestin/cookies/qqfarm/a/cookies.sqlite"), "jar");
  EXPECT_TRUE(started.logged("[err: orvia::conf_admin_impl::clear_cookie] : cookies not deleted"));
}

// Each case makes the cache path point, or seem to point, away from the real data home. The
// outside file is the witness: it must still read "kept" after the refused call.
TEST(kestin_env, clear_cache_refuses_a_cache_outside_the_data_home) {
  IN_KESTIN_TREE();
  test_support::temp_folder outside;
  write_text(outside.path() + "/cache/kestin/http_cache/keep.cache", "kept");
  struct refusal {
    const char* what;
    // Runs after the start, because the start sets the homes itself and would replace a settings
    // copy made earlier.
    std::function<void(orvia::kestin_env&)> arrange;
  };
  const refusal cases[] = {
      {"a settings copy with another home",
       [&](orvia::kestin_env& env) {
         orvia::kestin_conf other;
         other.appdata_home = wide(outside.path());
         env.set_kestin_conf(other);
       }},
      {"a settings copy leaving the home through ..",
       [&](orvia::kestin_env& env) {
         orvia::kestin_conf other;
         // This text begins with the true data home and leaves it through the ".." parts, so
         // comparing the start of the string would accept it. The path has to be resolved before
         // it is compared.
         other.appdata_home = wide(appdata("/../../..") + outside.path());
         env.set_kestin_conf(other);
       }},
      {"a link in place of the kestin cache folder",
       [&](orvia::kestin_env&) {
         fs::remove_all(appdata("/cache/kestin"));
         // Here the settings stay correct and the folder on disk is what leads outside. This case
         // is last because its link remains in the tree, which the cases share.
         fs::create_directory_symlink(outside.path() + "/cache/kestin", appdata("/cache/kestin"));
       }},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // A new environment for each case gives it fresh settings and an empty log, so a line logged
    // by an earlier case cannot satisfy the check below.
    started_env started;
    c.arrange(started.env);
    EXPECT_FALSE(started.env.clear_cache());
    EXPECT_EQ(test_support::read_file(outside.path() + "/cache/kestin/http_cache/keep.cache"), "kept");
    EXPECT_TRUE(started.logged("[err: orvia::conf_admin_impl::clear_cache] : http cache not deleted"));
  }
}

TEST(kestin_env, start_with_a_log_writes_the_designed_lines_in_order) {
  IN_KESTIN_TREE();
  // Written before the start, which reads it. The logged environment is the first word, "alpha",
  // without the "x".
  write_text(kestin_home("/resources/env.dat"), "alpha x");
  started_env started;
  const std::string fn = "[dbg: orvia::conf_admin_impl::";
  // These are fragments to be found inside the logged lines, so whatever else a line carries is
  // left unchecked. The order of the array is the order of the steps in the start.
  const std::string expected[] = {
      fn + "set_exe_run_env] : 当前是否是编译环境:1",
      fn + "init_appdata_home] : " + appdata(),
      fn + "set_brenmar_env] : 环境文件：" + kestin_home("/resources/env.dat"),
      fn + "set_brenmar_env] : 当前环境(dev/alpha/release)：alpha",
      fn + "start_init] : 当前环境:alpha",
      fn + "start_init] : init logs over",
      fn + "init_notice_store] : 初始化数据库完成 : path=" + appdata("/data/1000/kestin/notice_msg.db"),
  };
  const auto& lines = *started.log.lines;
  // An ASSERT, since the loop below indexes expected by the number of logged lines and would run
  // past its end if there were more.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t n = 0; n < lines.size(); ++n) EXPECT_NE(lines[n].find(expected[n]), std::string::npos) << lines[n];
}

TEST(kestin_env, failed_write_is_logged_to_the_start_log) {
  IN_KESTIN_TREE();
  // A folder under the file's own name makes the write fail while its parent folder stays usable.
  // The failure is logged and does not end the start.
  fs::create_directories(appdata("/conf/1000/kestin/main.json"));  // a folder where the file goes
  started_env started;
  EXPECT_TRUE(started.logged("[err: orvia::save_conf_text] : cannot write the configuration file " +
                             appdata("/conf/1000/kestin/main.json")));
}

TEST(kestin_env, start_with_a_null_log_writes_nothing_but_a_failed_write_to_the_main_log) {
  IN_KESTIN_TREE();
  // The process's own logs are live: a line sent to any of them would land
  // in these files. A file that cannot be written is never silent: without
  // a log of its own the environment tells it on the process's main log.
  const std::string logs = tree() + "/logs";
  fs::create_directories(logs);
  // The logs must be live before the environment starts, or a stray line would have nowhere to
  // show up.
  orvia::setup_program_logs(wide(logs), L"kestin");
  fs::create_directories(appdata("/conf/1000/kestin/main.json"));  // a failed write, which a log would get
  // Gives the start a word that it can be asked for at the end, as proof that the failed write did
  // not cut it short.
  write_text(kestin_home("/resources/env.dat"), "alpha");
  orvia::kestin_env env;
  env.start_init(L"kestin", nullptr);
  orvia::kestin_conf other;
  other.appdata_home = L"/";
  env.set_kestin_conf(other);
  env.clear_cache();  // refused, which a log would get
  env.net_offline();
  EXPECT_EQ(env.get_cur_env(), L"alpha");  // the start ran all through
  const std::string main_log = test_support::read_file(logs + "/kestin_main.log");
  // One newline means one line. The refused clear_cache and net_offline each log an error when the
  // environment has a log, so a leak from either would raise the count to 2 or more.
  EXPECT_EQ(std::count(main_log.begin(), main_log.end(), '\n'), 1) << main_log;
  EXPECT_NE(main_log.find("[err: orvia::save_conf_text] : cannot write the configuration file " +
                          appdata("/conf/1000/kestin/main.json") + ": "),
            std::string::npos)
      << main_log;
  for (const char* file : {"/kestin_rt.log", "/kestin_auto.log"})
    EXPECT_EQ(test_support::read_file(logs + file), "") << file;
}

}  // namespace
