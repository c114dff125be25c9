// Shared set-up of the cube service agent's tests: a local server scripted
// as the cloud catalogue (its envelopes of getCubeList, getCubeByKey and
// getCubeByKeyVersion) and as the icon host, a data home whose settings
// record is published as "main_conf", and the main log kept for reading.
#pragma once

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/brenmar/brenmar_env.h"
#include "cloud/cloud_services_impl.h"
#include "cloud/remote_utls.h"
#include "common/brenmar_conf.h"
#include "common/orvia_err.h"
#include "core/cube/cube_svc_agent.h"
#include "platform/context/context.h"
#include "platform/text.h"
#include "tests/cloud/cloud_test_env.h"
#include "tests/support/own_log.h"

namespace cube_test {

// One catalogue entry as the server lists it.
struct listed_cube {
  int id;
  std::string key;      // JSON text inside the quotes (escapes allowed)
  std::string version;  // likewise
  std::string icon_url;
};

inline std::string cube_json(const listed_cube& cube) {
  return "{\"id\":" + std::to_string(cube.id) + ",\"key\":\"" + cube.key + "\",\"name\":\"n" + std::to_string(cube.id) +
         "\",\"version\":\"" + cube.version + "\",\"icon_url\":\"" + cube.icon_url +
         "\",\"lifestatus\":\"normal\",\"upgradeforced\":0}";
}

inline std::string success(const std::string& data) { return R"({"result":"true","data":)" + data + "}"; }

// The main log's lines, kept from the first use in the process.
inline std::vector<std::string>& main_log_lines() {
  static const auto lines = [] {
    auto kept = std::make_shared<std::vector<std::string>>();
    xlogger_holder* holder = log_ins(log_def::main_log);
    holder->logger->get_writer().add_destination(std::make_unique<log_test::kept_lines>(kept));
    holder->logger->flush_cached();
    *holder->level = orvia::log_debug;
    return kept;
  }();
  return *lines;
}

inline bool logged(const std::string& part) {
  for (const std::string& line : main_log_lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

struct agent_test : ::testing::Test {
  cloud_test::cloud_env cloud;
  test_support::temp_folder home;
  orvia::brenmar_conf conf;
  orvia::cube_conf::sptr_map_t installed;
  std::mutex catalogue_mutex;  // guards catalogue, latest
  std::vector<listed_cube> catalogue;
  std::string latest = "null";  // data of getCubeByKey and getCubeByKeyVersion
  bool catalogue_fails = false;

  void SetUp() override {
    orvia::brenmar_env::ins();
    main_log_lines().clear();
    conf.appdata_home = platform::utf8_to_wide(home.path()) + L"\\Home";
    conf.make_dirs();
    orvia::context::set(L"main_conf", &conf);
    cloud.server.route("/svc.php", [this](const test_support::http_request_record& request) {
      std::lock_guard<std::mutex> guard(catalogue_mutex);
      const std::string fun = request.query_value("fun");
      if (fun == "getCubeList") {
        if (catalogue_fails) return test_support::http_reply::text(200, R"({"result":"false","data":"no list"})");
        std::string data = "[";
        for (const listed_cube& cube : catalogue) data += (data.size() > 1 ? "," : "") + cube_json(cube);
        return test_support::http_reply::text(200, success(data + "]"));
      }
      if (latest == "null") return test_support::http_reply::text(200, R"({"result":"false","data":"no cube"})");
      return test_support::http_reply::text(200, success(latest));
    });
  }
  void TearDown() override { orvia::context::erase(L"main_conf"); }

  // An agent over the HTTP service without reply cache, so every request the
  // inner service makes reaches the server.
  std::unique_ptr<orvia::cube_svc_agent> make_agent() {
    auto inner = boost::make_shared<orvia::nimbra::cube_svc_impl>(
        boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr);
    return std::make_unique<orvia::cube_svc_agent>(&installed, inner);
  }
  void install(const std::wstring& key, const std::wstring& version) {
    auto cube = boost::make_shared<orvia::cube_conf>();
    cube->key = key;
    cube->version = version;
    installed[key] = cube;
  }
  void list(std::vector<listed_cube> cubes) {
    std::lock_guard<std::mutex> guard(catalogue_mutex);
    catalogue = std::move(cubes);
  }
  // The home as the data home's folders spell it: '/' and the case kept.
  std::string icon_folder() const { return home.path() + "/Home/modules/icon/"; }
  std::vector<std::string> files_in_icon_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(icon_folder()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string icon_url(const std::string& name) const { return cloud.server.url("/icons/" + name); }
  // The "type" of the last getCubeList request; "" before any.
  std::string last_list_type() const {
    std::string type;
    for (const auto& request : cloud.server.requests())
      if (request.query_value("fun") == "getCubeList") type = request.query_value("type");
    return type;
  }
  std::size_t requests_of(const std::string& fun) const {
    std::size_t count = 0;
    for (const auto& request : cloud.server.requests())
      if (request.query_value("fun") == fun) ++count;
    return count;
  }
};

inline std::vector<std::wstring> keys_of(const orvia::cube_item::sptr_vector_t& list) {
  std::vector<std::wstring> keys;
  for (const auto& item : list) keys.push_back(item->key);
  return keys;
}

}  // namespace cube_test
