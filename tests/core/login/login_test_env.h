// Shared set-up of the login task's tests: a local server scripted as the
// cloud's userLogin, the platform environment started on a data home of the
// test's own with the program logs written into its logs folder, and the
// hub's signals 0, 2 and 4 recorded (signal 0 also restarts the environment,
// as the architect's slot does).
#pragma once

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/signals2/connection.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "cloud/cloud_services_impl.h"
#include "cloud/remote_utls.h"
#include "common/log_setup.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/cloud/cloud_test_env.h"

namespace login_test {

inline std::string wide_to_utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }

// The cloud's answer to userLogin.
inline test_support::http_reply accepted_user() {
  return test_support::http_reply::text(
      200,
      R"({"result":"true","data":{"id":"42","username":"u42","password":"from-the-server","email":"u42@mail.example","create":"2010-03-26 14:05:09"}})");
}

inline test_support::http_reply refused(const std::string& text) {
  return test_support::http_reply::text(200, R"({"result":"false","data":")" + text + "\"}");
}

struct login_env : ::testing::Test {
  test_support::temp_folder appdata;  // the common application-data folder of this test
  cloud_test::cloud_env cloud;
  orvia::nimbra::user_svc_impl user{
      boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr};
  std::vector<std::string> signals;  // "0", "2", "4" in firing order
  std::vector<std::wstring> refusals;
  std::vector<boost::signals2::scoped_connection> slots;

  void SetUp() override {
    ::setenv("VELMORA_COMMON_APPDATA", appdata.path().c_str(), 1);
    orvia::brenmar_env* env = orvia::brenmar_env::ins();
    env->start_init(L"velmora_brenmar", log_ins(log_def::main_log));
    std::filesystem::create_directories(log_folder());
    orvia::setup_program_logs(platform::utf8_to_wide(log_folder()), L"velmora_brenmar");
    for (auto kind : {log_def::main_log, log_def::rt_log, log_def::auto_log}) *log_ins(kind)->level = orvia::log_debug;
    cloud.server.route("/svc.php", accepted_user());
    orvia::neo* hub = orvia::neo::ins();
    slots.emplace_back(hub->login_ok.connect([this](orvia::user_profile* profile) {
      signals.push_back("0");
      orvia::brenmar_env::ins()->on_login_suc(profile);
    }));
    slots.emplace_back(hub->login_refused.connect([this](std::wstring* text) {
      signals.push_back("2");
      refusals.push_back(*text);
    }));
    slots.emplace_back(hub->login_failed.connect([this] { signals.push_back("4"); }));
  }

  std::string data_home() const { return platform::native_path(platform::common_appdata_folder() + L"/velmora"); }
  std::string log_folder() const { return data_home() + "/logs"; }

  // Every log line written so far, from the log files of the data home.
  std::string log_text() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(log_folder()))
      text += test_support::read_file(entry.path().string());
    return text;
  }

  // The files below the data home and the reply cache whose bytes hold
  // `secret`.
  std::vector<std::string> files_holding(const std::string& secret) const {
    std::vector<std::string> found;
    for (const std::string& root : {data_home(), cloud.cache.path()})
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && test_support::read_file(entry.path().string()).find(secret) != std::string::npos)
          found.push_back(entry.path().string());
    return found;
  }

  std::size_t login_requests() const {
    std::size_t count = 0;
    for (const auto& request : cloud.server.requests())
      if (request.query_value("fun") == "userLogin") ++count;
    return count;
  }
};

}  // namespace login_test
