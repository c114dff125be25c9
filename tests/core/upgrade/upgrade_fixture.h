// The cube auto-upgrade tests' fixture: the started platform environment
// of install_test::install_env, a catalogue of offered versions served as
// getCubeList, the cube service agent published as "cube_svc", a scripted
// question box, and the hub's signal 15 recorded.
#pragma once

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/brenmar/neo.h"
#include "bus/brenmar/notice_queue.h"
#include "core/cube/cube_svc_agent.h"
#include "core/host/prompt_admin.h"
#include "core/upgrade/cloud_cube_list.h"
#include "core/upgrade/cube_auto_upgrade_task.h"
#include "platform/context/context.h"
#include "tests/core/cube/install_test_env.h"
#include "tests/core/upgrade/upgrade_test_env.h"

namespace upgrade_test {

// One row of the served catalogue. The three values go into the JSON reply unescaped, so key and
// version must hold no quote or backslash; forced is written as a bare number.
struct offered {
  std::string key;
  std::string version;
  int forced;
};

struct upgrade_env : install_test::install_env {
  std::mutex catalogue_mutex;  // guards catalogue
  std::vector<offered> catalogue;
  std::unique_ptr<orvia::cube_svc_agent> agent;
  orvia::cloud_cube_list list;
  scripted_box box;
  std::vector<std::string> upgraded_signals;
  boost::signals2::scoped_connection upgrades;

  void SetUp() override {
    install_env::SetUp();
    // The handler reads the catalogue afresh for each request, under the mutex, so a test may call
    // offer() between or during upgrades. Requests for another "fun" get a failure reply.
    cloud.server.route("/svc.php", [this](const test_support::http_request_record& request) {
      std::lock_guard<std::mutex> guard(catalogue_mutex);
      if (request.query_value("fun") != "getCubeList")
        return test_support::http_reply::text(200, R"({"result":"false","data":"no cube"})");
      std::string data;
      for (const offered& cube : catalogue) {
        const std::string kv = cube.key + "-" + cube.version;
        // The comma comes before every row but the first. For Alpha 2.0 the package address ends
        // in "/pkg/Alpha-2.0.7z", the path under which a test must serve that package.
        data += std::string(data.empty() ? "" : ",") + R"({"id":3,"key":")" + cube.key + R"(","name":"N)" +
                cube.key + R"(","version":")" + cube.version + R"(","pkg_url":")" +
                cloud.server.url("/pkg/" + kv + ".7z") +
                R"(","icon_url":"","lifestatus":"normal","upgradeforced":)" + std::to_string(cube.forced) + "}";
      }
      return test_support::http_reply::text(200, R"({"result":"true","data":[)" + data + "]}");
    });
    // The agent keeps a pointer to the environment's cube map, so this has to follow the base
    // SetUp, which starts that environment.
    agent = publish_agent();
    orvia::prompt_admin::regist_msg_box(&box);
    // Slots run on the thread that fires the signal and the vector has no lock, so join an
    // upgrading thread before reading it. An entry reads like "Alpha 2.0".
    upgrades = orvia::neo::ins()->cube_upgraded.connect([this](orvia::cube_item* item) {
      upgraded_signals.push_back(platform::wide_to_utf8(item->key + L" " + item->version));
    });
    // Drops notices queued before the test body, so that its first drain returns its own.
    drain_notices();
  }
  void TearDown() override {
    // The box and the agent are members of this fixture, so both registrations must be withdrawn
    // before the members are destroyed.
    orvia::prompt_admin::regist_msg_box(nullptr);
    orvia::context::erase(L"cube_svc");
  }

  // Offering a key again replaces its row in place, so the catalogue never lists one cube twice
  // through this method.
  void offer(const std::string& key, const std::string& version, int forced) {
    std::lock_guard<std::mutex> guard(catalogue_mutex);
    for (offered& cube : catalogue)
      if (cube.key == key) {
        cube = {key, version, forced};
        return;
      }
    catalogue.push_back({key, version, forced});
  }
  // Changes the list in memory under the records lock and saves nothing; the lock is held until
  // return.
  void install(const std::string& key, const std::string& version) {
    auto records = env->lock_records();
    auto cube = boost::make_shared<orvia::cube_conf>();
    cube->key = platform::utf8_to_wide(key);
    cube->version = platform::utf8_to_wide(version);
    // The size is taken before the insertion, so cubes added to an empty list get 0, 1, 2 in turn.
    cube->pos_index = static_cast<int>(env->get_my_cubes()->cubes.size());
    env->get_my_cubes()->cubes[cube->key] = cube;
  }
  // Titles of the notices pushed since the last call.
  std::vector<std::string> drain_notices() {
    std::vector<std::string> titles;
    auto* queue = orvia::notice_queue::ins();
    while (!queue->empty()) {
      titles.push_back(platform::wide_to_utf8(queue->top()->title));
      queue->pop();
    }
    return titles;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string unique_data() {
    std::ifstream in(platform::native_path(env->mainconfs_path(L"unique.data")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool run(orvia::cube_auto_upgrade_task& task) { return task.execute(&log.holder); }
  // Reloads the list first, so the answer does not rest on what install() left in memory. A cube
  // that is not listed gives "".
  std::string my_cubes_version(const std::string& key) {
    env->reload_my_cubes();
    const auto copy = env->my_cubes_copy();
    const auto found = copy.cubes.find(platform::utf8_to_wide(key));
    return found == copy.cubes.end() ? "" : platform::wide_to_utf8(found->second->version);
  }
};

}  // namespace upgrade_test
