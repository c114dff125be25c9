// The login task against a local userLogin server and a started platform
// environment: refusals, the anonymous user, a cloud login, an unreachable
// cloud and a restart that fails after the login.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bus/encypt_utls.h"
#include "common/orvia_err.h"
#include "core/login/login_nimbra_task.h"
#include "login_test_env.h"

namespace {

using login_test::login_env;

const std::wstring kPassword = L"Pw-秘密-7391";
const std::string kPasswordInUrl = "Pw%2D%E7%A7%98%E5%AF%86%2D7391";

// No file of the data home or the reply cache holds the password, in the
// clear or as a request URL spells it.
#define EXPECT_NO_FILE_HOLDS_THE_PASSWORD()                                                  \
  do {                                                                                        \
    EXPECT_EQ(files_holding(login_test::wide_to_utf8(kPassword)), std::vector<std::string>{}); \
    EXPECT_EQ(files_holding(kPasswordInUrl), std::vector<std::string>{});                      \
  } while (0)

orvia::user_profile host_profile(int id, const std::wstring& password) {
  orvia::user_profile profile;
  profile.id = id;
  profile.username = L"typed";
  profile.password = password;
  profile.email = L"typed@mail.example";
  profile.create = L"before";
  return profile;
}

std::string profile_text(const orvia::user_profile& profile) { return profile.to_string(); }

struct login_case {
  const char* name;
  int id;
  std::wstring password;
  bool refuse;  // the server refuses with "用户名或密码错误"
  bool result;
  std::vector<std::string> signals;
  std::size_t requests;
  std::wstring refusal;  // signal 2's text
  int id_after;          // the host profile's id after a success
};

struct login_nimbra_task_test : login_env {};

// A login of cloud user 7 that fails: false with signal 4 alone, and
// neither the host's profile nor the environment's user changed.
void expect_login_failed_with_signal_4(login_env& env) {
  orvia::user_profile profile = host_profile(7, kPassword);
  const orvia::user_profile before = profile;
  orvia::login_nimbra_task task(&profile, &env.user);
  EXPECT_FALSE(task.execute(log_ins(log_def::rt_log)));
  EXPECT_EQ(env.signals, std::vector<std::string>{"4"});
  EXPECT_EQ(profile_text(profile), profile_text(before));
  EXPECT_EQ(orvia::brenmar_env::ins()->user_profile_copy().id, 1000);
}

TEST_F(login_nimbra_task_test, table_of_logins) {
  const login_case cases[] = {
      {"empty password with id 1000", 1000, L"", false, false, {"2"}, 0, L"登录错误: 请输入密码", 0},
      {"empty password of a cloud user", 7, L"", false, false, {"2"}, 0, L"登录错误: 请输入密码", 0},
      {"id 1000 with a password", 1000, kPassword, false, true, {"0"}, 0, L"", 1000},
      {"cloud user accepted", 7, kPassword, false, true, {"0"}, 1, L"", 42},
      {"cloud user refused", 7, kPassword, true, false, {"2"}, 1, L"用户名或密码错误", 0},
  };
  for (const login_case& c : cases) {
    SCOPED_TRACE(c.name);
    signals.clear();
    refusals.clear();
    cloud.server.clear_requests();
    cloud.server.route("/svc.php", c.refuse ? login_test::refused("用户名或密码错误") : login_test::accepted_user());
    orvia::user_profile profile = host_profile(c.id, c.password);
    const orvia::user_profile before = profile;
    const orvia::user_profile env_before = orvia::brenmar_env::ins()->user_profile_copy();

    orvia::login_nimbra_task task(&profile, &user);
    EXPECT_EQ(task.execute(log_ins(log_def::rt_log)), c.result);

    EXPECT_EQ(signals, c.signals);
    EXPECT_EQ(login_requests(), c.requests);
    if (!c.result) {
      EXPECT_EQ(refusals, std::vector<std::wstring>{c.refusal});
      EXPECT_EQ(profile_text(profile), profile_text(before));  // untouched, password in the clear
      EXPECT_EQ(profile.spare_value, 0);
      EXPECT_EQ(profile_text(orvia::brenmar_env::ins()->user_profile_copy()), profile_text(env_before));
      continue;
    }
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(profile.id, c.id_after);
    EXPECT_EQ(profile.spare_value, 1);
    EXPECT_NE(profile.password, kPassword);
    EXPECT_EQ(profile.password, orvia::encypt_utls().encode(kPassword));
    EXPECT_EQ(orvia::encypt_utls().decode(profile.password), kPassword);
    if (c.requests == 1) {  // what the service returned, but not its password
      EXPECT_EQ(profile.username, L"u42");
      EXPECT_EQ(profile.email, L"u42@mail.example");
      EXPECT_EQ(profile.create, L"2010-03-26 14:05:09");
      const auto request = cloud.server.requests().back();
      EXPECT_EQ(request.query_value("username"), "typed");
      EXPECT_NE(request.request_line.find("&password=" + kPasswordInUrl), std::string::npos);
    } else {
      EXPECT_EQ(profile.username, L"typed");
      EXPECT_EQ(profile.email, L"typed@mail.example");
    }
    // Signal 0 restarted the environment for the user.
    const orvia::user_profile current = orvia::brenmar_env::ins()->user_profile_copy();
    EXPECT_EQ(current.id, c.id_after);
    EXPECT_EQ(current.password, profile.password);
    EXPECT_TRUE(std::filesystem::exists(data_home() + "/conf/" + std::to_string(c.id_after) + "/user_profile.json"));
  }
  const std::string logs = log_text();
  EXPECT_NE(logs.find("登录Velmora"), std::string::npos);
  EXPECT_NE(logs.find("userid = 1000,begin...：."), std::string::npos);
  EXPECT_NE(logs.find("login success!"), std::string::npos);
  EXPECT_NE(logs.find("登录错误: 请输入密码"), std::string::npos);
  EXPECT_NE(logs.find("登录失败"), std::string::npos);
  EXPECT_NO_FILE_HOLDS_THE_PASSWORD();
}

TEST_F(login_nimbra_task_test, unreachable_cloud_gives_signal_4_false_and_no_signal_0) {
  std::string closed_base;
  {
    test_support::http_test_server gone;
    closed_base = gone.base_url();
  }
  cloud_test::point_services_at(closed_base);
  expect_login_failed_with_signal_4(*this);
  const std::string logs = log_text();
  EXPECT_NE(logs.find("登录失败"), std::string::npos);
  EXPECT_NE(logs.find("nimbra_err"), std::string::npos);  // the diagnostic text names the error
  EXPECT_NO_FILE_HOLDS_THE_PASSWORD();
}

TEST_F(login_nimbra_task_test, error_after_the_checks_returns_false_with_signal_4) {
  // A reply that says success but is no user record.
  cloud.server.route("/svc.php", test_support::http_reply::text(200, R"({"result":"true","data":[1,2]})"));
  orvia::user_profile profile = host_profile(7, kPassword);
  orvia::login_nimbra_task task(&profile, &user);
  EXPECT_FALSE(task.execute(log_ins(log_def::rt_log)));
  EXPECT_EQ(signals, std::vector<std::string>{"4"});
  EXPECT_EQ(profile.password, kPassword);
  EXPECT_EQ(profile.spare_value, 0);
}

TEST_F(login_nimbra_task_test, login_reply_without_a_user_id_fails_and_changes_nothing) {
  // Success replies whose data names no user: no id, id 0, a negative id.
  const char* replies[] = {
      R"({"result":"true","data":{}})",
      R"({"result":"true","data":{"username":"u42","email":"u42@mail.example"}})",
      R"({"result":"true","data":{"id":"0","username":"u42"}})",
      R"({"result":"true","data":{"id":-5,"username":"u42"}})",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    signals.clear();
    cloud.server.route("/svc.php", test_support::http_reply::text(200, reply));
    const std::string current_user = test_support::read_file(data_home() + "/conf/current_user.json");
    expect_login_failed_with_signal_4(*this);
    EXPECT_EQ(test_support::read_file(data_home() + "/conf/current_user.json"), current_user);
    for (const char* folder : {"/conf/0", "/data/0", "/conf/-5", "/data/-5"})
      EXPECT_FALSE(std::filesystem::exists(data_home() + folder)) << folder;
  }
  EXPECT_NE(log_text().find("登录失败"), std::string::npos);
  EXPECT_NE(log_text().find("nimbra_err"), std::string::npos);  // the diagnostic names the error
  EXPECT_NO_FILE_HOLDS_THE_PASSWORD();
}

TEST_F(login_nimbra_task_test, restart_failure_after_login_is_logged_as_its_own_and_returns_false) {
  // The new user's folders cannot be made: files stand in their place.
  for (const char* folder : {"/conf", "/data"}) {
    std::filesystem::create_directories(data_home() + folder);
    std::ofstream(data_home() + folder + "/42") << "in the way";
  }
  orvia::user_profile profile = host_profile(7, kPassword);
  orvia::login_nimbra_task task(&profile, &user);
  EXPECT_FALSE(task.execute(log_ins(log_def::rt_log)));
  EXPECT_EQ(signals, (std::vector<std::string>{"0", "4"}));
  // The login itself succeeded: the host's profile holds it.
  EXPECT_EQ(profile.id, 42);
  EXPECT_EQ(profile.password, orvia::encypt_utls().encode(kPassword));
  const std::string logs = log_text();
  EXPECT_NE(logs.find("登录成功，但登录后的处理（环境重启）失败"), std::string::npos);
  EXPECT_NO_FILE_HOLDS_THE_PASSWORD();
}

TEST_F(login_nimbra_task_test, refusal_texts_gather_on_one_task_object) {
  orvia::user_profile profile = host_profile(1000, L"");
  orvia::login_nimbra_task task(&profile, &user);
  EXPECT_FALSE(task.execute(nullptr));
  EXPECT_FALSE(task.execute(nullptr));
  EXPECT_EQ(refusals, (std::vector<std::wstring>{L"登录错误: 请输入密码", L"登录错误: 请输入密码登录错误: 请输入密码"}));
  EXPECT_TRUE(task.stop_execute(true));
}

}  // namespace
