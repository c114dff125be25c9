// The stand-in host program as a real child process against a local cloud:
// start, login, a signed cube installed from the catalogue and loaded, the
// cubes of the user loaded again at the next start, the clean stops, the
// host upgrade with shortened times, and its options.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/tools/velmora_host/host_test_server.h"

namespace {

namespace fs = std::filesystem;
using host_test::await;

std::string host_program() { return test_support::binary_folder() + "/Velmora"; }

// The platform gives this folder as a wide path; it is made a native narrow one so that file names
// can be appended to it below.
std::string data_home() { return platform::native_path(platform::common_appdata_folder() + L"/velmora"); }

// googletest builds a new fixture for each test, so routes, hit counts and the offered host
// version start afresh. The cloud's constructor points the services at its own server, which
// therefore happens before a test starts its host.
struct host_env : ::testing::Test {
  host_test::local_cloud cloud{HOST_RECORDING_CUBE};
};

TEST_F(host_env, runs_end_to_end_login_install_load_and_exits_0_at_end_of_input) {
  {
    test_support::running_child host(host_program(), {"--strategy=main"});
    EXPECT_EQ(await(host, "started"), "started velmora_brenmar main need_login=1");
    EXPECT_EQ(await(host, "cubes"), "cubes 0");

    // A refused login must pass on the service's own text and leave the host ready for the next
    // try.
    host.write("login u42 wrong\n");
    EXPECT_EQ(await(host, "login"), "login refused bad password");
    host.write("login u42 secret\n");
    EXPECT_EQ(await(host, "login"), "login ok 42 u42");
    // await only reads forward, so this has to be a second cubes line, printed after the login and
    // not the one from the start.
    EXPECT_EQ(await(host, "cubes"), "cubes 0");

    host.write("install Rec\n");
    EXPECT_EQ(await(host, "installed"), "installed Rec 1.0");
    EXPECT_EQ(await(host, "cubes"), "cubes 1 Rec-1.0");
    // No quit is sent: finishing the child ends its input, and that must count as a clean stop.
    // The lines printed on the way out can still be read afterwards.
    EXPECT_EQ(host.finish(), 0);
    std::string rest;
    EXPECT_EQ(await(host, "stopped", &rest), "stopped") << rest;
    EXPECT_NE(rest.find("host: end of input"), std::string::npos) << rest;
  }
  for (const char* file : {"velmora_brenmar_main.log", "velmora_brenmar_rt.log", "velmora_brenmar_auto.log"})
    EXPECT_TRUE(fs::exists(data_home() + "/logs/" + file)) << file;
  // Counted before the second host starts, so the number belongs to the first run alone.
  EXPECT_EQ(cloud.server.hits("/live.html"), 1u);
  const std::string main_log = test_support::read_file(data_home() + "/logs/velmora_brenmar_main.log");
  EXPECT_EQ(main_log.find("secret"), std::string::npos) << "no password in the log";

  // The next start is the logged-in user's, whose list now holds the cube.
  test_support::running_child again(host_program(), {"--strategy=test"});
  EXPECT_EQ(await(again, "started"), "started velmora_brenmar test need_login=1");
  // No login is sent in this run, so the cube can only come from what the first run stored.
  EXPECT_EQ(await(again, "cubes"), "cubes 1 Rec-1.0");
  again.write("quit\n");
  EXPECT_EQ(await(again, "stopped"), "stopped");
  EXPECT_EQ(again.finish(), 0);
}

// The lines of the file `path` that contain `part`.
std::size_t lines_with(const std::string& path, const std::string& part) {
  std::istringstream in(test_support::read_file(path));
  std::size_t count = 0;
  // The comparison adds 0 or 1, so a line that holds the text twice still counts once.
  for (std::string line; std::getline(in, line);) count += line.find(part) != std::string::npos;
  return count;
}

// Each load of the cube takes four new message ids, as the comments beside the commands show. Ids
// of an earlier load must stop working once the cube has been loaded again, and the cube's own
// call log must agree with what the host prints.
TEST_F(host_env, load_twice_unloads_the_loaded_cube_and_leaves_no_old_id_bound) {
  test_support::temp_folder calls;
  const std::string call_log = calls.path() + "/calls.log";
  ::setenv("VELMORA_TEST_CUBE_LOG", call_log.c_str(), 1);
  // Started after the variable is set, because a child process gets the environment as it is at
  // its start.
  test_support::running_child host(host_program(), {"--strategy=test"});
  EXPECT_EQ(await(host, "cubes"), "cubes 0");
  host.write("login u42 secret\n");
  EXPECT_EQ(await(host, "login"), "login ok 42 u42");
  host.write("install Rec\n");  // ids 10001-10004
  EXPECT_EQ(await(host, "installed"), "installed Rec 1.0");
  host.write("load\n");  // ids 10005-10008
  EXPECT_EQ(await(host, "cubes"), "cubes 1 Rec-1.0");
  host.write("load\n");  // ids 10009-10012
  EXPECT_EQ(await(host, "cubes"), "cubes 1 Rec-1.0");
  // One id from the install and the first and last id of the first load command; by now all of
  // them belong to unloaded cubes.
  for (const char* id : {"10001", "10005", "10008"}) {
    host.write(std::string("msg ") + id + "\n");
    EXPECT_EQ(await(host, "msg"), std::string("msg ") + id + " false");
  }
  // The first id of the latest load, the one that must still reach the cube.
  host.write("msg 10009\n");
  EXPECT_EQ(await(host, "msg"), "msg 10009 true");
  host.write("quit\n");
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
  ::unsetenv("VELMORA_TEST_CUBE_LOG");
  // The three loads begin at 10001, 10005 and 10009, so "1000" matches each of them. The log is
  // read after the host has ended because the third unload belongs to the stop.
  EXPECT_EQ(lines_with(call_log, " load 1000"), 3u);
  EXPECT_EQ(lines_with(call_log, " unload"), 3u) << "each load unloaded the cube loaded before; so did the stop";
  EXPECT_EQ(lines_with(call_log, " active"), 1u) << "only the id of the cube loaded last";
}

TEST_F(host_env, install_of_an_installed_cube_says_it_was_refused) {
  test_support::running_child host(host_program(), {"--strategy=test"});
  EXPECT_EQ(await(host, "cubes"), "cubes 0");
  host.write("login u42 secret\n");
  EXPECT_EQ(await(host, "login"), "login ok 42 u42");
  host.write("install Rec\n");
  // The shorter word "install" matches both "installed" and "install refused", so the first answer
  // is compared, whichever it is.
  EXPECT_EQ(await(host, "install"), "installed Rec 1.0");
  host.write("install Rec\n");
  // The error line comes before the refusal. Reading them in the other order would skip this one,
  // as await drops the lines it passes.
  EXPECT_EQ(await(host, "error"), "error \u6B64\u7EC4\u4EF6\u5DF2\u7ECF\u5B89\u88C5!");  // 此组件已经安装!
  EXPECT_EQ(await(host, "install"), "install refused Rec: installed already");
  EXPECT_EQ(await(host, "cubes"), "cubes 1 Rec-1.0");
  host.write("quit\n");
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
}

// The user service's logins: "slow" waits until it is let go (at most
// 20 s), then is refused; any other is the user 42. It notes whether a
// login arrived while the slow one was still waiting.
struct gated_logins {
  std::mutex mutex;  // guards the flags
  std::condition_variable changed;
  bool slow_let_go = false;
  bool slow_waiting = false;
  bool other_arrived = false;
  bool other_arrived_while_slow_waited = false;

  // Runs for each userLogin request that reaches the service. All flags are read and written under
  // the one mutex, so what a login notes about the slow one is exact.
  test_support::http_reply answer(const test_support::http_request_record& request) {
    std::unique_lock<std::mutex> lock(mutex);
    if (request.query_value("username") == "slow") {
      slow_waiting = true;
      // Waiting releases the mutex, which lets another login in while slow_waiting is true. The
      // predicate also covers a release that came before the wait began, and the time limit keeps
      // a failed test from hanging.
      changed.wait_for(lock, std::chrono::seconds(20), [this] { return slow_let_go; });
      slow_waiting = false;
      return test_support::http_reply::text(200, R"({"result":"false","data":"slow refused"})");
    }
    other_arrived = true;
    // Holds what the latest other login saw; the test below sends just one.
    other_arrived_while_slow_waited = slow_waiting;
    // The slow login and wait_for_other wait on the same condition variable, so all waiters are
    // woken and each checks its own flag.
    changed.notify_all();
    return test_support::http_reply::text(
        200, R"({"result":"true","data":{"id":"42","username":"u42","password":"x","email":"u42@mail.example",)"
             R"("create":"2010-03-26 14:05:09"}})");
  }
  void let_slow_go() {
    std::lock_guard<std::mutex> guard(mutex);
    slow_let_go = true;
    changed.notify_all();
  }
  // Waits up to `limit` for another login to arrive.
  void wait_for_other(std::chrono::seconds limit) {
    // Returns quietly when the limit passes; the caller learns from the flags whether a login
    // came.
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, limit, [this] { return other_arrived; });
  }
};

// A login whose answer comes after the host stopped waiting for it still
// runs: the next login must not run beside it (the two would share the
// profile and the outcome), so it waits for the first to end.
TEST_F(host_env, login_after_one_that_timed_out_waits_for_it_and_gets_its_own_answer) {
  // Shared with the route's handler, which the fixture's server keeps after this test's locals are
  // gone. A captured reference would then dangle.
  auto logins = std::make_shared<gated_logins>();
  cloud.server.route("/svc.php", [logins](const test_support::http_request_record& request) {
    if (request.query_value("fun") == "userLogin") return logins->answer(request);
    return test_support::http_reply::text(200, R"({"result":"true","data":[]})");
  });
  // With a login wait of 1 the host gives up while the service still holds the first request,
  // which it does for up to 20 seconds.
  test_support::running_child host(host_program(), {"--strategy=test", "--login-wait=1"});
  EXPECT_EQ(await(host, "cubes"), "cubes 0");
  host.write("login slow pw\n");
  EXPECT_EQ(await(host, "login"), "login failed: no answer");
  host.write("login u42 secret\n");
  // A second login running beside the first would reach the service now.
  logins->wait_for_other(std::chrono::seconds(3));
  // When the host behaves, the three seconds above pass without a second request. Only the end of
  // the slow login lets it be sent.
  logins->let_slow_go();
  // This is the first login line after the timeout, so a late "slow refused" must not be printed
  // as the answer to the second command.
  EXPECT_EQ(await(host, "login"), "login ok 42 u42");
  {
    // The flags are written by the server while it answers, so they are read under the same mutex.
    std::lock_guard<std::mutex> guard(logins->mutex);
    EXPECT_TRUE(logins->other_arrived);
    EXPECT_FALSE(logins->other_arrived_while_slow_waited) << "the second login ran beside the first";
  }
  host.write("quit\n");
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(host_env, stops_cleanly_with_exit_code_0_on_sigterm) {
  // Each signal gets a host of its own, started without options, which means the main strategy as
  // the started line shows.
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    test_support::running_child host(host_program(), {});
    EXPECT_EQ(await(host, "started"), "started velmora_brenmar main need_login=1");
    EXPECT_EQ(await(host, "cubes"), "cubes 0");
    // Sent only after the cubes line, so the signal meets a host that has finished starting.
    host.send_signal(number);
    EXPECT_EQ(await(host, "signal"), "signal " + std::to_string(number));
    EXPECT_EQ(await(host, "stopped"), "stopped");
    EXPECT_EQ(host.finish(), 0);
  }
}

TEST_F(host_env, sigterm_during_a_sleep_command_stops_at_once) {
  test_support::running_child host(host_program(), {"--strategy=backend"});
  EXPECT_EQ(await(host, "cubes"), "cubes 0");
  host.write("sleep 600\n");
  // Gives the host time to read the command. A signal that came earlier would stop it before the
  // sleep began and the test would not cover the sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = std::chrono::steady_clock::now();
  host.send_signal(SIGTERM);
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
  // The bound is generous for a slow machine yet far below the 600 seconds of the sleep, so
  // waiting the sleep out would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

TEST_F(host_env, shortened_host_upgrade_starts_the_updater_beside_the_host) {
  // The host and a stand-in updater under their installed names in a folder
  // of their own; the libraries stay in the build's folder.
  test_support::temp_folder tree;
  // The updater is expected beside the running host program, so both files go into the same
  // folder.
  fs::copy_file(host_program(), tree.path() + "/Velmora");
  fs::copy_file(STAND_IN_UPDATER, tree.path() + "/Velmora_update");
  const std::string marker = tree.path() + "/updater-started";
  ::setenv("UPGRADE_TEST_MARKER", marker.c_str(), 1);
  ::setenv("LD_LIBRARY_PATH", test_support::binary_folder().c_str(), 1);
  cloud.offer_host_version("99.0.0.1");

  // Entries read task:period:first delay. The host upgrade runs after 1 second and not again for
  // an hour, and the first cube upgrade is put off by an hour, so it stays out of the test.
  test_support::running_child host(tree.path() + "/Velmora",
                                   {"--task-times=host_upgrade:3600:1,cube_upgrade:7000:3600"});
  EXPECT_EQ(await(host, "started"), "started velmora_brenmar main need_login=1");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host.finish(), 0);
  std::string output;
  // The returned line is not needed; the call collects the remaining output for the failure
  // message below.
  await(host, "stopped", &output);
  EXPECT_TRUE(fs::exists(marker)) << "the updater was not started\n" << output;
}

TEST_F(host_env, login_reply_without_a_user_says_login_failed_and_changes_nothing) {
  test_support::running_child host(host_program(), {"--strategy=backend"});
  EXPECT_EQ(await(host, "cubes"), "cubes 0");
  const std::string current_user = data_home() + "/conf/current_user.json";
  const std::string before = test_support::read_file(current_user);
  // An empty text here would let the comparisons in the loop hold without proving anything.
  ASSERT_NE(before, "");
  // The cloud answers both with success: "nouser" gets no user data at all and "user0" gets the id
  // 0. Neither may be taken as a login.
  for (const char* user : {"nouser", "user0"}) {
    SCOPED_TRACE(user);
    host.write(std::string("login ") + user + " secret\n");
    EXPECT_EQ(await(host, "login"), "login failed: the user service answered success without a user id");
    // Compared byte for byte, so even rewriting the file with another layout would fail.
    EXPECT_EQ(test_support::read_file(current_user), before);
    // The folders that would appear if id 0 were taken for a real user.
    for (const char* folder : {"/conf/0", "/data/0"}) EXPECT_FALSE(fs::exists(data_home() + folder)) << folder;
  }
  host.write("quit\n");
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
}

// A status line that carries a text from outside is one short line a
// person can read.
void expect_short_and_printable(const std::string& line) {
  // The limit counts bytes, not characters. The message shows just the start of the line, which
  // could be very long when this fails.
  EXPECT_LE(line.size(), 300u) << line.substr(0, 400);
  // The parameter is unsigned because a plain char may be signed. Bytes from 0x80 up would then be
  // negative, fall below 0x20 and make Chinese text look like control bytes.
  const auto control = std::find_if(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  EXPECT_TRUE(control == line.end()) << "a control byte at " << (control - line.begin()) << " in "
                                     << line.substr(0, 400);
  // Valid UTF-8 comes back unchanged from the trip through wide text; broken bytes would come back
  // different.
  EXPECT_TRUE(platform::wide_to_utf8(platform::utf8_to_wide(line)) == line) << "not UTF-8: " << line.substr(0, 400);
}

TEST_F(host_env, status_lines_are_short_printable_and_name_a_missing_argument) {
  test_support::running_child host(host_program(), {"--strategy=backend"});
  EXPECT_EQ(await(host, "cubes"), "cubes 0");
  // Whole cloud replies: about 200 KB of raw bytes, and a refusal text of
  // about 200 KB with control characters.
  host.write("login chatty secret\n");
  const std::string refused = await(host, "login");
  // rfind with position 0 looks only at the beginning, so this tests how the line starts.
  EXPECT_EQ(refused.rfind("login refused ", 0), 0u) << refused.substr(0, 200);
  expect_short_and_printable(refused);
  // The readable words between the control characters must survive, so an empty or wholly replaced
  // text does not pass.
  EXPECT_NE(refused.find("bell"), std::string::npos) << refused;
  host.write("install Chatty\n");
  const std::string failed = await(host, "install");
  EXPECT_EQ(failed.rfind("install failed: ", 0), 0u) << failed.substr(0, 200);
  expect_short_and_printable(failed);
  // The reply is no JSON, so the failure has to quote the start of what came instead.
  EXPECT_NE(failed.find("<html>"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("std::exception"), std::string::npos) << failed;
  // Arguments missing or extra: the command is known, the argument named.
  const struct {
    const char* line;
    const char* answer;
  } usage_cases[] = {
      {"login u42\n", "login failed: missing PASSWORD (usage: login USER PASSWORD)"},
      {"login\n", "login failed: missing USER PASSWORD (usage: login USER PASSWORD)"},
      {"login u42 secret more\n", "login failed: too many arguments (usage: login USER PASSWORD)"},
      {"install\n", "install failed: missing KEY (usage: install KEY [VERSION])"},
      {"msg\n", "msg failed: missing ID (usage: msg ID)"},
      {"sleep\n", "sleep failed: missing SECONDS (usage: sleep SECONDS)"},
      {"cubes now\n", "cubes failed: too many arguments (usage: cubes)"},
  };
  for (const auto& c : usage_cases) {
    host.write(c.line);
    // The word up to the first blank or line end: "login\n" gives "login" and "cubes now\n" gives
    // "cubes". The answer to each command starts with that word.
    const std::string command = std::string(c.line).substr(0, std::string(c.line).find_first_of(" \n"));
    EXPECT_EQ(await(host, command), c.answer) << c.line;
  }
  // An unknown command gets an answer but must not end the host, which still obeys the quit that
  // follows.
  host.write("dance\n");
  EXPECT_EQ(await(host, "unknown"), "unknown command: dance (see --help)");
  host.write("quit\n");
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(host_env, sigterm_stops_the_host_during_a_hung_cloud_call) {
  const struct {
    const char* what;
    const char* command;  // "" for the ping at the start
  } cases[] = {
      {"login", "login hang secret\n"},
      {"install", "install Hang\n"},
      {"ping at the start", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The host asks for this page when it starts, so the hanging reply has to be in place before
    // the child is created.
    if (*c.command == '\0') cloud.server.route("/live.html", host_test::local_cloud::never_answered());
    test_support::running_child host(host_program(), {"--strategy=main"});
    // Expected even when the ping hangs: the start must not wait for its answer.
    EXPECT_EQ(await(host, "cubes"), "cubes 0");
    host.write(c.command);
    // Until the cloud has the request: the call is under way.
    const std::string path = *c.command ? "/svc.php" : "/live.html";
    // Looks every 20 ms for up to 1500 rounds, about 30 seconds.
    for (int i = 0; i < 1500 && cloud.server.hits(path) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Without a request under way the signal would only test an idle host, so the test ends here.
    ASSERT_GE(cloud.server.hits(path), 1u);
    const auto before = std::chrono::steady_clock::now();
    host.send_signal(SIGTERM);
    std::string seen;
    EXPECT_EQ(await(host, "stopped", &seen), "stopped") << seen;
    EXPECT_EQ(host.finish(), 0);
    // The hung reply would take ten minutes, so a host that waited for it could not meet this
    // bound.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(8)) << seen;
    cloud.server.route("/live.html", test_support::http_reply::text(200, "gg"));
    // The login and install cases use the same path. With the login's hit still counted, the
    // install case would send its signal before its own request had arrived.
    cloud.server.clear_requests();
  }
}

// Starts the host in its test strategy and quits it at once.
void start_and_quit() {
  test_support::running_child host(host_program(), {"--strategy=test"});
  EXPECT_EQ(await(host, "started"), "started velmora_brenmar test need_login=1");
  host.write("quit\n");
  EXPECT_EQ(await(host, "stopped"), "stopped");
  EXPECT_EQ(host.finish(), 0);
}

// Paths in a fresh data home: what the host writes and shows names them
// with "/" only, and a main.json that an older run stored with "\\" is read
// as before and written back with "/".
TEST_F(host_env, paths_written_and_shown_use_slashes_and_stored_backslashes_still_read) {
  const std::string main_json = data_home() + "/conf/1000/main.json";
  start_and_quit();
  const std::string stored = test_support::read_file(main_json);
  EXPECT_NE(stored.find("\"appdata_home\" : \"" + data_home() + "\""), std::string::npos) << stored;
  // Searches the whole file, so an escaped backslash in another value fails as well.
  EXPECT_EQ(stored.find('\\'), std::string::npos) << stored;
  EXPECT_EQ(lines_with(data_home() + "/logs/velmora_brenmar_main.log", "\\"), 0u)
      << test_support::read_file(data_home() + "/logs/velmora_brenmar_main.log");

  // main.json of an older run, its home stored with backslashes.
  std::string old = stored;
  const std::string slashed = "\"appdata_home\" : \"" + data_home() + "\"";
  // The four backslashes in the source become two in the file, which JSON reads as one. A missing
  // search text makes replace throw, so the old file cannot go untouched unnoticed.
  old.replace(old.find(slashed), slashed.size(),
              "\"appdata_home\" : \"" + platform::native_path(platform::common_appdata_folder()) + "\\\\velmora\"");
  // The replaced text is 16 characters long. The changed value marks the file: if it is still 1
  // after the run, the host read this file and did not fall back to defaults.
  old.replace(old.find("\"auto_start\" : 0"), 16, "\"auto_start\" : 1");
  { std::ofstream(main_json, std::ios::trunc) << old; }
  // The stream above is a temporary that closes at the end of its statement, so the host finds the
  // file complete.
  start_and_quit();
  const std::string rewritten = test_support::read_file(main_json);
  EXPECT_NE(rewritten.find("\"auto_start\" : 1"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find(slashed), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten.find('\\'), std::string::npos) << rewritten;

  // A damaged file is named as the file system has it.
  { std::ofstream(data_home() + "/conf/current_user.json", std::ios::trunc) << R"({"id": 42, "username": )"; }
  test_support::running_child damaged(host_program(), {"--strategy=test"});
  EXPECT_EQ(await(damaged, "start failed"),
            "start failed: load conf failed! content : " + data_home() + "/conf/current_user.json");
  // The host ends by itself without a quit. Its exit code is 1 for a start that failed, apart from
  // the 2 for bad options.
  EXPECT_EQ(damaged.finish(), 1);
}

struct unreachable_case {
  const char* what;
  // Also expected word for word in the status line, followed by "/svc.php".
  std::string base;    // where the services point
  // Only the beginning is compared; for a refused connection the rest is curl's own wording.
  std::string reason;  // the start of the reason after the address
};

// A cloud that cannot be reached: each command says in one line the address
// it tried and why, and the log keeps the designed diagnostic.
TEST_F(host_env, unreachable_cloud_is_told_with_the_address_tried_and_why) {
  // A server is started just to be given a free port. Leaving the braces closes it, so connections
  // to that port are refused.
  int closed_port = 0;
  {
    test_support::http_test_server gone;
    closed_port = gone.port();
  }
  test_support::http_test_server busy;
  busy.route("/svc.php", test_support::http_reply::text(503, "busy"));
  const unreachable_case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed_port), "connection refused (curl 7: "},
      {"HTTP status", busy.base_url(), "HTTP status 503"},
  };
  for (const unreachable_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the host is started, so that the child works with this address from the
    // beginning.
    cloud_test::point_services_at(c.base);
    {
      test_support::running_child host(host_program(), {"--strategy=backend"});
      EXPECT_EQ(await(host, "cubes"), "cubes 0");
      for (const char* command : {"login u42 secret", "install Rec"}) {
        const std::string name = std::string(command).substr(0, std::string(command).find(' '));
        host.write(std::string(command) + "\n");
        const std::string said = await(host, name);
        // For the busy server the login line starts with "login failed: ", then its address with
        // "/svc.php: HTTP status 503".
        EXPECT_EQ(said.rfind(name + " failed: " + c.base + "/svc.php: " + c.reason, 0), 0u) << said;
        expect_short_and_printable(said);
        // The login request carries the password, so the address shown must stop before the query.
        EXPECT_EQ(said.find("secret"), std::string::npos) << said;
      }
      host.write("quit\n");
      EXPECT_EQ(await(host, "stopped"), "stopped");
      EXPECT_EQ(host.finish(), 0);
    }
    const std::string logs = test_support::read_file(data_home() + "/logs/velmora_brenmar_main.log") +
                             test_support::read_file(data_home() + "/logs/velmora_brenmar_rt.log");
    // The install leaves its diagnostic in the main log and the login leaves its own in the rt
    // log, one line each.
    EXPECT_EQ(lines_with(data_home() + "/logs/velmora_brenmar_main.log",
                         "acs->get(url.c_str(),content,_logger,timeout) failed"),
              1u)
        << "the install's designed diagnostic\n"
        << logs;
    EXPECT_EQ(lines_with(data_home() + "/logs/velmora_brenmar_rt.log", "acs->get(url.c_str(),content,_logger,timeout)"),
              1u)
        << "the login's designed diagnostic\n"
        << logs;
    // The counts above expect one line per log. Logs kept from the first case would make it two in
    // the second.
    fs::remove_all(data_home() + "/logs");
  }
  // Points the services back at the fixture's own cloud.
  cloud_test::point_services_at(cloud.server.base_url());
}

TEST(velmora_host, help_documents_the_commands_and_the_task_times) {
  const auto result = test_support::run_child(host_program(), {"--help"});
  EXPECT_EQ(result.exit_code, 0);
  // The times are period and first delay, the same designed values that the tests of the task
  // times expect.
  for (const char* part : {"login USER PASSWORD", "install KEY", "--task-times=TIMES", "host_upgrade (7200:60)",
                           "cube_upgrade (designed 3600:120)", "memctrl (5:0)", "host_task_times", "--strategy"})
    EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

// Each option is tried alone, so one refusal cannot hide that another is accepted. The usage goes
// to the error output here, while --help prints to the standard output.
TEST(velmora_host, bad_options_are_refused_with_exit_code_2) {
  for (const char* option :
       {"--strategy=odd", "--task-times=memctrl:0:0", "--answer=maybe", "--login-wait=0", "--nonsense"}) {
    SCOPED_TRACE(option);
    const auto result = test_support::run_child(host_program(), {option});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("Usage: Velmora"), std::string::npos);
  }
}

}  // namespace
