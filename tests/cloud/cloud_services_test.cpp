// The four services against the local server: the exact request of every
// operation, the uploads' multipart parts, ping, refusals and bad replies.
#include "cloud/cloud_services_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "cloud/curl_accessor.h"
#include "cloud/remote_utls.h"
#include "common/orvia_err.h"
#include "platform/text.h"
#include "tests/cloud/cloud_test_env.h"
#include "tests/support/own_log.h"

namespace {

using namespace orvia::nimbra;
using test_support::http_reply;
using test_support::http_request_record;

// The two records differ in how they carry the id: kCube sends a JSON number, kUser a JSON string.
// A test below expects the string "12" to come out as the integer 12, so the quotes are part of
// what is tested.
const char kCube[] = R"({"id":9,"key":"k1","name":"n1","upgradeforced":0})";
const char kUser[] = R"({"id":"12","username":"u","password":"p","email":"e"})";

// The bind only stores the level; get_acs runs when a service calls the factory, not when the
// service is constructed.
service_base::acs_factory factory_of(int level) {
  return boost::bind(&remote_utls::get_acs, static_cast<orvia::service_def::update_level_t>(level));
}

// Wraps the cached accessor of a level and notes the time-out each GET asks
// for, passing on at most `cap_s`: the designed time-outs are asserted
// without a test waiting for them.
struct timeout_spy : orvia::remote_accessor {
  // Does the real transfers; the spy only watches and shortens them.
  orvia::remote_accessor::sptr inner;
  // Borrowed from the test, so the vector must outlive every service built on this spy.
  std::vector<int>* asked;
  int cap_s;
  timeout_spy(orvia::remote_accessor::sptr acs, std::vector<int>* seen, int cap)
      : inner(std::move(acs)), asked(seen), cap_s(cap) {}
  // The time-out is noted before it is capped. With a cap of 1, a service asking for 20 leaves 20
  // in the list while the transfer itself waits at most 1 second.
  orvia::acs_result get(const char* url, std::ostream& out, xlogger_holder* log, int timeout_s) override {
    asked->push_back(timeout_s);
    return inner->get(url, out, log, std::min(timeout_s, cap_s));
  }
  // Both uploads pass their time-out on uncapped and unrecorded, so an upload through the spy adds
  // nothing to the list.
  orvia::acs_result post(const char* url, const char* postname, const char* filename, std::ostream& out,
                         xlogger_holder* log, int timeout_s) override {
    return inner->post(url, postname, filename, out, log, timeout_s);
  }
  orvia::acs_result post(const char* url, const char* postname, std::istream& in, std::ostream& out,
                         xlogger_holder* log, int timeout_s) override {
    return inner->post(url, postname, in, out, log, timeout_s);
  }
};

// Each call of the returned factory wraps an accessor in a new spy, but all of them append to the
// same vector, so the list keeps the order of the GETs across accessors. The pointer is captured
// by value and must stay valid as long as the factory is in use.
service_base::acs_factory spying_factory_of(int level, std::vector<int>* asked, int cap_s) {
  return [level, asked, cap_s]() -> orvia::remote_accessor::sptr {
    return boost::make_shared<timeout_spy>(
        remote_utls::get_acs(static_cast<orvia::service_def::update_level_t>(level)), asked, cap_s);
  };
}

// Answers each function with a success envelope of the right data type.
http_reply answer_by_function(const http_request_record& request) {
  const std::string fun = request.query_value("fun");
  // The default is a plain JSON string, which suits the operations that return only a text, such
  // as userChgpwd, setCube and getUserConf. The lines below replace it for functions whose reply
  // is a cube, a list of cubes or a user.
  std::string data = R"("ok")";
  if (fun == "getCubeList") data = std::string("[") + kCube + "]";
  if (fun == "getCubeByKey" || fun == "getCubeByKeyVersion") data = kCube;
  if (fun == "userLogin" || fun == "userSave") data = kUser;
  // The result is the string "true", not a JSON boolean; the "wrong types" case below shows that a
  // boolean is refused.
  return http_reply::text(200, R"({"result":"true","data":)" + data + "}");
}

// Members are destroyed in reverse order, so the services go before the servers and the
// environment they talk to. The cube service alone uses level 2, at which a repeated list is
// answered from the cache; a test that needs another level or a spy builds its own service.
struct services : ::testing::Test {
  cloud_test::cloud_env env;
  test_support::http_test_server admin;
  stat_svc_impl stat{factory_of(0), nullptr};
  cube_svc_impl cube{factory_of(2), nullptr};
  user_svc_impl user{factory_of(0), nullptr};
  sync_svc_impl sync{factory_of(0), nullptr};

  void SetUp() override {
    ::setenv(platform::setting_variable("admin_release_base").c_str(), admin.base_url().c_str(), 1);
    // The admin address is put in the environment before this call. The test that moves the admin
    // host repeats both steps in the same order.
    service_provider::ins()->using_release_svcs();
    // Both servers answer alike, so a reply never tells which host was used; a test has to look at
    // each server's recorded requests.
    env.server.route("/svc.php", answer_by_function);
    admin.route("/svc.php", answer_by_function);
    env.server.route("/live.html", http_reply::text(200, "gg\n"));
  }
  // Gives an empty string when nothing has arrived, since back() on an empty list is undefined. A
  // call that sends nothing leaves the previous line in place, so neighbouring cases need
  // different expected lines.
  std::string last_request_line() {
    const auto requests = env.server.requests();
    return requests.empty() ? "" : requests.back().request_line;
  }
  std::size_t files_in_cache() {
    namespace fs = std::filesystem;
    // Counts the direct entries of the cache folder without descending into subfolders.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(env.cache.path()), fs::directory_iterator()));
  }
};

// The cases also fix the encoding rules: a space becomes "+", while "-", "." and "@" become %2D,
// %2E and %40. So the user id -5 is sent as %2D5 and version 1.0 as 1%2E0.
TEST_F(services, every_get_operation_sends_its_exact_request) {
  std::string err;
  // The version is captured by value because the parameter is gone once find_with returns; err may
  // be captured by reference since it outlives the table. The text "NULL" selects getCubeByKey
  // with no version parameter, whereas an empty version still goes to getCubeByKeyVersion as
  // "version=".
  auto find_with = [&](std::wstring version) {
    return [this, &err, version] {
      // Made anew in each call, as find is given variables rather than literals for the key and
      // the version.
      std::wstring key = L"k1", asked = version;
      orvia::cube_item::sptr out;
      cube.find(key, asked, out, err);
    };
  };
  const struct {
    const char* name;
    std::function<void()> call;
    const char* request_line;
  } cases[] = {
      {"list_cubes", [&] { orvia::cube_item::sptr_vector_t out; cube.list_cubes(cube_svc::velmora_setup, out, err); },
       "GET /svc.php?__echo=json&fun=getCubeList&type=2 HTTP/1.1"},
      {"find NULL", find_with(L"NULL"), "GET /svc.php?__echo=json&fun=getCubeByKey&key=k1 HTTP/1.1"},
      {"find version", find_with(L"1.0"),
       "GET /svc.php?__echo=json&fun=getCubeByKeyVersion&key=k1&version=1%2E0 HTTP/1.1"},
      {"find empty version", find_with(L""),
       "GET /svc.php?__echo=json&fun=getCubeByKeyVersion&key=k1&version= HTTP/1.1"},
      {"login",
       [&] {
         orvia::user_profile::sptr out;
         user.login(L"u", L"p", out, err);
       },
       "GET /svc.php?__echo=json&fun=userLogin&username=u&password=p HTTP/1.1"},
      {"chgpwd", [&] { user.chgpwd(L"u", L"p", L"q", err); },
       "GET /svc.php?__echo=json&fun=userChgpwd&username=u&password=p&newpassword=q HTTP/1.1"},
      {"add_user", [&] { user.add_user(L"u", L"p", L"e@x", L"l m", L"r", err); },
       "GET /svc.php?__echo=json&fun=userSave&username=u&password=p&email=e%40x&linkman=l+m&remarks=r HTTP/1.1"},
      {"get_userconf",
       [&] {
         std::string out;
         sync.get_userconf(-5, "key one", out, err);
       },
       "GET /svc.php?__echo=json&fun=getUserConf&userid=%2D5&confKey=key+one HTTP/1.1"},
      {"ping", [&] { stat.ping(L"1.0.0.1"); }, "GET /live.html?version=1%2E0%2E0%2E1 HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(last_request_line(), c.request_line);
  }
}

TEST_F(services, every_query_value_is_url_encoded) {
  std::string err;
  orvia::user_profile::sptr out;
  // Sent raw, this user name would end at the "&" and add a second password parameter. The
  // password checks that wide text is turned into UTF-8 first: two characters of three bytes each
  // give six escapes.
  user.login(L"u&password=x", L"\u4e2d\u6587", out, err);
  const auto request = env.server.requests().back();
  // query_value returns the text as sent, still encoded, which is what lets the escapes be
  // compared.
  EXPECT_EQ(request.query_value("username"), "u%26password%3Dx");
  EXPECT_EQ(request.query_value("password"), "%E4%B8%AD%E6%96%87");
}

TEST_F(services, successful_calls_fill_out_and_return_1) {
  // A marker that shows which calls write to err on success: list_cubes, login and add_user leave
  // it alone, while chgpwd puts the service's text there.
  std::string err = "untouched";
  // Starts with one empty entry. The reply holds one cube, so the size of 2 below proves that
  // list_cubes appends and does not clear the list.
  orvia::cube_item::sptr_vector_t list(1);
  EXPECT_EQ(cube.list_cubes(cube_svc::platform_cubes, list, err), 1);
  EXPECT_EQ(list.size(), 2u);
  orvia::user_profile::sptr profile;
  EXPECT_EQ(user.login(L"u", L"p", profile, err), 1);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->id, 12);
  EXPECT_EQ(user.add_user(L"u", L"p", L"e", L"l", L"r", err), 1);
  EXPECT_EQ(err, "untouched");
  EXPECT_EQ(user.chgpwd(L"u", L"p", L"q", err), 1);
  // The text is the data field of the default reply, so chgpwd reports it through err even when it
  // succeeds.
  EXPECT_EQ(err, "ok");
  std::string conf;
  EXPECT_EQ(sync.get_userconf(1, "k", conf, err), 1);
  EXPECT_EQ(conf, "ok");
  std::wstring key = L"k1", version = L"NULL";
  orvia::cube_item::sptr found;
  EXPECT_TRUE(cube.find(key, version, found, err));
  EXPECT_EQ(found->id, 9);
  EXPECT_TRUE(stat.stat());
}

TEST_F(services, refused_login_returns_0_with_the_service_text) {
  env.server.route("/svc.php", http_reply::text(200, R"({"result":"false","data":"bad password"})"));
  // A second pointer to the same profile, kept so that the last check can tell an untouched out
  // from one that was reset or replaced.
  auto old = boost::make_shared<orvia::user_profile>();
  orvia::user_profile::sptr out = old;
  std::string err;
  // A refusal is an ordinary return of 0 with the reason in err; it does not raise as a failed
  // transfer does.
  EXPECT_EQ(user.login(L"u", L"wrong", out, err), 0);
  EXPECT_EQ(err, "bad password");
  EXPECT_EQ(out, old);
}

TEST_F(services, login_is_never_cached_nor_logged_with_its_password) {
  log_test::own_log log;
  log.logger.flush_cached();
  // Built at level 3 with a logger, unlike the fixture's user service, so that both caching and
  // logging would have a chance to show.
  user_svc_impl logged(factory_of(3), &log.holder);
  orvia::user_profile::sptr out;
  std::string err;
  EXPECT_EQ(logged.login(L"u", L"p4ss", out, err), 1);
  // The same login again: an answer from the cache would leave the server at one hit instead of
  // two.
  EXPECT_EQ(logged.login(L"u", L"p4ss", out, err), 1);
  EXPECT_EQ(env.server.hits("/svc.php"), 2u);
  EXPECT_EQ(files_in_cache(), 0u);
  // Two passwords must stay out of the log: "p4ss", which the request carries, and "p", which the
  // reply in kUser carries. The second is looked for with its JSON name, as a lone "p" would match
  // ordinary words.
  for (const auto& line : *log.lines) EXPECT_EQ(line.find("p4ss"), std::string::npos) << line;
  for (const auto& line : *log.lines) EXPECT_EQ(line.find(R"("password":"p")"), std::string::npos) << line;
}

TEST_F(services, set_cube_posts_the_package_as_part_pkg_to_the_admin_host) {
  test_support::temp_folder folder;
  const std::string pkg = folder.path() + "/k1.7z";
  // The temporary stream is closed at the end of this statement, so the whole package is on disk
  // before the upload reads it.
  std::ofstream(pkg, std::ios::binary) << "7z package";
  orvia::cube_item item;
  item.key = L"k1";
  item.name = L"\u540d";
  item.desc = L"d e";
  item.developer = L"dev";
  item.version = L"1.2";
  item.upgradeforced = 1;
  item.upgradeinfo = L"info";
  std::string err;
  EXPECT_EQ(cube.set_cube(item, pkg, err), 1);
  EXPECT_EQ(err, "ok");
  // An ASSERT, because the next line indexes the first request.
  ASSERT_EQ(admin.requests().size(), 1u);
  const auto request = admin.requests()[0];
  EXPECT_EQ(request.request_line,
            "POST /svc.php?__echo=json&fun=setCube&key=k1&name=%E5%90%8D&desc=d+e&developer=dev&version=1%2E2"
            "&upgradeforced=1&upgradeinfo=info HTTP/1.1");
  ASSERT_TRUE(request.part("pkg"));
  EXPECT_EQ(request.part("pkg")->body, "7z package");
  // Only the file's own name is sent, without the local folder.
  EXPECT_EQ(request.part("pkg")->filename, "k1.7z");
  // The ordinary service host must see nothing of the upload; since both servers would answer it
  // alike, only this count shows a wrong host.
  EXPECT_EQ(env.server.requests().size(), 0u);
}

TEST_F(services, set_cube_to_an_unreachable_admin_host_raises) {
  // The package is a real file, so the upload gets as far as the connection
  // (with a missing file it failed before connecting).
  test_support::temp_folder folder;
  const std::string pkg = folder.path() + "/k1.7z";
  std::ofstream(pkg, std::ios::binary) << "7z package";
  orvia::cube_item item;
  item.key = L"k1";
  std::string err;
  // Shows first that the item and the file are good, so the failure further down can only come
  // from the changed address.
  ASSERT_EQ(cube.set_cube(item, pkg, err), 1);  // reachable: the same upload works
  ASSERT_EQ(admin.requests().size(), 1u);

  int closed_port = 0;
  {
    // The server exists just long enough to obtain a port. Leaving the block destroys it, so
    // nothing of the test listens on that port any more.
    test_support::http_test_server gone;
    closed_port = gone.port();
  }
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port);
  ::setenv(platform::setting_variable("admin_release_base").c_str(), unreachable.c_str(), 1);
  service_provider::ins()->using_release_svcs();
  // What the upload meets there: a refused connection.
  orvia::curl_accessor probe;
  std::stringstream probe_out;
  // Uploads with a bare accessor to confirm that the address really refuses connections, and that
  // the error below is not due to the file.
  EXPECT_EQ(probe.post((unreachable + "/svc.php").c_str(), "pkg", pkg.c_str(), probe_out).code, CURLE_COULDNT_CONNECT);
  try {
    cube.set_cube(item, pkg, err);
    ADD_FAILURE() << "no error";
  } catch (const orvia::nimbra_err& e) {
    ASSERT_NE(boost::get_error_info<orvia::tag_express>(e), nullptr);
    // The error carries the text of the failed expression, which shows that it was raised at the
    // upload step.
    EXPECT_NE(std::string(*boost::get_error_info<orvia::tag_express>(e)).find("acs.post("), std::string::npos);
  }
  // Still the one request from the working upload: the failing one did not fall back to the
  // earlier admin address.
  EXPECT_EQ(admin.requests().size(), 1u);
}

TEST_F(services, set_userconf_posts_the_stream_as_part_conf_val) {
  std::istringstream value("{\"theme\":\"dark\"}");
  std::string err;
  EXPECT_EQ(sync.set_userconf(7, "skin", value, err), 1);
  const auto request = env.server.requests().back();
  EXPECT_EQ(request.request_line, "POST /svc.php?__echo=json&fun=setUserConf&userid=7&confKey=skin HTTP/1.1");
  ASSERT_TRUE(request.part("confVal"));
  EXPECT_EQ(request.part("confVal")->body, "{\"theme\":\"dark\"}");
  EXPECT_EQ(request.part("confVal")->content_type, "byte");
}

TEST_F(services, set_userconf_checks_the_transfer) {
  // The body claims success, so only a check of the HTTP status can make this call raise.
  env.server.route("/svc.php", http_reply::text(500, R"({"result":"true","data":"ok"})"));
  std::istringstream value("v");
  std::string err;
  EXPECT_THROW(sync.set_userconf(7, "skin", value, err), orvia::nimbra_err);
  cloud_test::point_services_at("http://127.0.0.1:1");
  // A new stream, because the first call may already have read the other one to its end.
  std::istringstream again("v");
  EXPECT_THROW(sync.set_userconf(7, "skin", again, err), orvia::nimbra_err);
}

TEST_F(services, set_userconf_over_3_mib_raises_and_sends_nothing) {
  // One byte over the limit, the smallest value that has to be refused.
  std::istringstream value(std::string(orvia::curl_accessor::kMaxStreamBytes + 1, 'v'));
  std::string err;
  try {
    sync.set_userconf(7, "skin", value, err);
    FAIL() << "no error";
  } catch (const orvia::remote_err& e) {
    EXPECT_STREQ(e.msg(), L"stream length is too large");
  }
  // Counts connections rather than requests, so the size must be checked before the server is
  // contacted at all.
  EXPECT_EQ(env.server.connections(), 0u);
}

// White space around the answer is ignored, but case is not, and the right text under status 404
// still counts as dead.
TEST_F(services, ping_is_true_only_for_gg) {
  const struct {
    http_reply reply;
    bool alive;
  } cases[] = {
      {http_reply::text(200, "gg\n"), true},  {http_reply::text(200, " \tgg \r\n"), true},
      {http_reply::text(200, "GG"), false},   {http_reply::text(200, "ok"), false},
      {http_reply::text(404, "gg"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    env.server.route("/live.html", c.reply);
    EXPECT_EQ(stat.ping(L"1.0"), c.alive);
  }
  cloud_test::point_services_at("http://127.0.0.1:1");
  // An address that cannot be reached gives false as well; ping does not raise.
  EXPECT_FALSE(stat.ping(L"1.0"));
}

// check_live raises where ping answers false, and its error names the
// address tried (without the version query) and why.
TEST_F(services, check_live_raises_with_the_address_and_why_where_ping_is_false) {
  // Built without the version query, just as the error is expected to name it.
  const std::string live = env.server.url("/live.html");
  const struct {
    http_reply reply;
    orvia::transfer_failure::kind_t kind;
    std::string reason;
  } cases[] = {
      {http_reply::text(200, "GG"), orvia::transfer_failure::unexpected_reply,
       "unexpected reply (2 bytes, not the liveness answer)"},
      {http_reply::text(404, "gg"), orvia::transfer_failure::http_status, "HTTP status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    env.server.route("/live.html", c.reply);
    EXPECT_FALSE(stat.ping(L"1.0"));
    try {
      stat.check_live(L"1.0");
      ADD_FAILURE() << "no error";
    } catch (const orvia::nimbra_err& e) {
      const orvia::transfer_failure* failure = orvia::transfer_failure_of(e);
      // Must stop the test here, as the lines below dereference the pointer.
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->kind, c.kind);
      EXPECT_EQ(failure->describe(), live + ": " + c.reason);
      // The failure's own description and the text taken from the exception have to agree, so a
      // caller may use either.
      EXPECT_EQ(orvia::failure_text_of(e), live + ": " + c.reason);
    }
  }
  env.server.route("/live.html", http_reply::text(200, "gg\n"));
  // With the good answer restored the same call passes, so the errors above came from the replies.
  EXPECT_NO_THROW(stat.check_live(L"1.0"));
}

// A failed call's error carries what the accessor saw, with the designed
// diagnostic kept beside it.
TEST_F(services, failed_call_raises_nimbra_err_carrying_the_address_and_why) {
  env.server.route("/svc.php", http_reply::text(503, "busy"));
  orvia::cube_item::sptr found;
  std::wstring key = L"k1", version = L"1.0";
  std::string err;
  try {
    cube.find(key, version, found, err);
    ADD_FAILURE() << "no error";
  } catch (const orvia::nimbra_err& e) {
    const orvia::transfer_failure* failure = orvia::transfer_failure_of(e);
    ASSERT_NE(failure, nullptr);
    // The address is given without its query, so the key and version asked for do not appear in
    // the text.
    EXPECT_EQ(failure->describe(), env.server.url("/svc.php") + ": HTTP status 503");
    EXPECT_EQ(platform::wide_to_utf8(orvia::error_text(e)),
              "orvia::nimbra_err in orvia::nimbra::service_base::remote_get: "
              "acs->get(url.c_str(),content,_logger,timeout) failed");
  }
}

TEST_F(services, bad_replies_raise_and_nothing_half_written_is_cached) {
  http_reply truncated = http_reply::text(200, R"({"result":"true","data":[]})");
  truncated.how = http_reply::delivery::truncated;
  // The body is 27 bytes long; the client receives only {"result": before the connection ends.
  truncated.cut_after_bytes = 10;
  http_reply huge = http_reply::text(200, R"({"result":"true","data":[]})");
  // Here the whole body is sent, but far less than announced. The JSON would parse, so the call
  // can fail only because the transfer is seen to be incomplete.
  huge.announced_length = "99999999999999";
  huge.how = http_reply::delivery::truncated;
  huge.cut_after_bytes = huge.body.size();
  const struct {
    const char* name;
    http_reply reply;
    // An empty text matches any message, so those cases check only that a nimbra_err is raised.
    const char* error_start;  // of the nimbra_err's message
    // A complete reply with status 200 is stored even when its content is then rejected, hence 1
    // for the first two cases. Broken transfers and error statuses must leave no file, not even a
    // partial one.
    std::size_t cached_files;
  } cases[] = {
      {"not json", http_reply::text(200, "<html>maintenance</html>"),
       "remote call return result err!  data:<html>maintenance</html>", 1},
      {"wrong types", http_reply::text(200, R"({"result":true,"data":[]})"), "error: ", 1},
      {"truncated", truncated, "", 0},
      {"huge content length", huge, "", 0},
      {"error status", http_reply::text(503, R"({"result":"true","data":[]})"), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.server.route("/svc.php", c.reply);
    cube_svc_impl fresh(factory_of(0), nullptr);
    orvia::cube_item::sptr_vector_t out;
    std::string err;
    // Empties the cache before each call, so that the count below belongs to this case alone.
    for (const auto& entry : std::filesystem::directory_iterator(env.cache.path())) std::filesystem::remove(entry);
    try {
      fresh.list_cubes(cube_svc::platform_cubes, out, err);
      FAIL() << "no error";
    } catch (const orvia::nimbra_err& e) {
      // rfind with position 0 tests whether the message starts with the text.
      EXPECT_EQ(platform::wide_to_utf8(e.msg()).rfind(c.error_start, 0), 0u);
    }
    EXPECT_EQ(files_in_cache(), c.cached_files);
  }
}

TEST_F(services, reply_that_never_ends_fails_after_the_time_out) {
  http_reply endless;
  endless.how = http_reply::delivery::endless;
  // Data keeps arriving at short intervals, so the time-out has to limit the whole transfer and
  // not just a silent connection.
  endless.pause_ms = 50;
  env.server.route("/svc.php", endless);
  std::vector<int> asked;
  // The designed 20 s is asked for; the spy lets the transfer wait 1 s.
  cube_svc_impl waiting(spying_factory_of(0, &asked, 1), nullptr);
  orvia::cube_item::sptr_vector_t out;
  std::string err;
  EXPECT_THROW(waiting.list_cubes(cube_svc::platform_cubes, out, err), orvia::nimbra_err);
  // A single entry, like the single hit below, also shows that the timed-out GET is not tried
  // again.
  EXPECT_EQ(asked, std::vector<int>{20});
  EXPECT_EQ(env.server.hits("/svc.php"), 1u);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(files_in_cache(), 0u);
}

TEST_F(services, every_get_asks_for_its_designed_time_out) {
  std::vector<int> asked;
  // The cap of 20 equals the longest designed time-out, so the spies pass each value on unchanged
  // here.
  stat_svc_impl spied_stat(spying_factory_of(0, &asked, 20), nullptr);
  cube_svc_impl spied_cube(spying_factory_of(0, &asked, 20), nullptr);
  user_svc_impl spied_user(spying_factory_of(0, &asked, 20), nullptr);
  sync_svc_impl spied_sync(spying_factory_of(0, &asked, 20), nullptr);
  std::string err;
  const struct {
    const char* name;
    std::function<void()> call;
    int timeout_s;
  } cases[] = {
      {"ping", [&] { spied_stat.ping(L"1.0"); }, 10},
      {"list_cubes", [&] { orvia::cube_item::sptr_vector_t out; spied_cube.list_cubes(cube_svc::platform_cubes, out, err); },
       20},
      {"find",
       [&] {
         std::wstring key = L"k1", version = L"NULL";
         orvia::cube_item::sptr out;
         spied_cube.find(key, version, out, err);
       },
       20},
      {"login", [&] { orvia::user_profile::sptr out; spied_user.login(L"u", L"p", out, err); }, 20},
      {"chgpwd", [&] { spied_user.chgpwd(L"u", L"p", L"q", err); }, 20},
      {"add_user", [&] { spied_user.add_user(L"u", L"p", L"e", L"l", L"r", err); }, 20},
      {"get_userconf", [&] { std::string out; spied_sync.get_userconf(1, "k", out, err); }, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the list would still hold the earlier cases' time-outs; with it, the comparison
    // also proves that a call makes exactly one GET.
    asked.clear();
    c.call();
    EXPECT_EQ(asked, std::vector<int>{c.timeout_s});
  }
  // stat asks for no accessor and sends nothing.
  asked.clear();
  // Drops the requests recorded by the cases above, so that the empty list below speaks for stat
  // alone.
  env.server.clear_requests();
  EXPECT_TRUE(spied_stat.stat());
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(env.server.requests().empty());
}

TEST_F(services, cube_list_at_level_2_is_served_from_the_cache_the_second_time) {
  orvia::cube_item::sptr_vector_t out;
  std::string err;
  EXPECT_EQ(cube.list_cubes(cube_svc::platform_cubes, out, err), 1);
  EXPECT_EQ(cube.list_cubes(cube_svc::platform_cubes, out, err), 1);
  // Each call appended its one cube, so the cached answer was parsed and delivered like the first,
  // while the server was reached only once.
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(env.server.hits("/svc.php"), 1u);
}

}  // namespace
