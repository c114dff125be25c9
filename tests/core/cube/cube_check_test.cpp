// The cube check pass on a real data home: the user's list in the started
// platform environment, a local catalogue and download host, the cube
// service agent over the HTTP cube service.
#include "core/cube/cube_check_svc.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

#include "cloud/cloud_services_impl.h"
#include "cloud/remote_utls.h"
#include "core/cube/cube_svc_agent.h"
#include "tests/core/cube/cube_agent_test_env.h"
#include "tests/core/cube/install_test_env.h"

namespace {

namespace fs = std::filesystem;
using install_test::install_env;

// The one version the scripted catalogue knows of a cube. The life status is matched with its
// case: the scenarios below expect "Normal" to lead to removal, unlike "normal".
struct listed {
  std::string version;
  std::string lifestatus;
};

// Scripts the catalogue through a map that the server's handler reads on each request, so a case
// can change the answers after set-up. A case lists cubes, puts them into the user's list and on
// disk, runs check(), and then compares my_cubes.json, the files and the main log.
struct check_env : install_env {
  std::mutex catalogue_mutex;          // guards catalogue
  std::map<std::string, listed> catalogue;  // key -> latest entry
  std::unique_ptr<orvia::cube_svc_agent> agent;

  void SetUp() override {
    // gtest calls only the most derived SetUp, so the base set-up has to be called here, and
    // before the code below that uses its server and environment.
    install_env::SetUp();
    cube_test::main_log_lines().clear();
    cloud.server.route("/svc.php", [this](const test_support::http_request_record& request) {
      std::lock_guard<std::mutex> guard(catalogue_mutex);
      const std::string key = request.query_value("key");
      const auto found = catalogue.find(key);
      const std::string fun = request.query_value("fun");
      std::string version = request.query_value("version");  // "." comes as %2E
      for (std::size_t at; (at = version.find("%2E")) != std::string::npos;) version.replace(at, 3, ".");
      // getCubeByKey matches whatever version is listed, while any other function must name that
      // version. With Beta listed at 2.0, a question for 1.0 gets "no cube". The end test comes
      // first, so a missing entry is not dereferenced.
      const bool known = found != catalogue.end() && (fun == "getCubeByKey" || version == found->second.version);
      if (!known) return test_support::http_reply::text(200, R"({"result":"false","data":"no cube"})");
      // Beta at 2.0 gives /pkg/Beta-2.0.7z, the path under which the cases serve packages or count
      // downloads.
      const std::string kv = key + "-" + found->second.version;
      return test_support::http_reply::text(
          200, R"({"result":"true","data":{"id":3,"key":")" + key + R"(","name":"n","version":")" +
                   found->second.version + R"(","pkg_url":")" + cloud.server.url("/pkg/" + kv + ".7z") +
                   R"(","icon_url":"","lifestatus":")" + found->second.lifestatus + R"(","upgradeforced":0}})");
    });
    auto inner = boost::make_shared<orvia::nimbra::cube_svc_impl>(
        boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr);
    agent = std::make_unique<orvia::cube_svc_agent>(&env->get_my_cubes()->cubes, inner);
  }

  void list(const std::string& key, const std::string& version, const std::string& lifestatus = "normal") {
    std::lock_guard<std::mutex> guard(catalogue_mutex);
    // Replaces an earlier entry, so listing Beta at 2.0 makes version 1.0 unknown to the
    // catalogue.
    catalogue[key] = {version, lifestatus};
  }
  // Adds the cube to the user's list, in memory and in my_cubes.json.
  void add_to_my_cubes(const std::string& key, const std::string& version, int position) {
    {
      // The inner block limits the lock to the change in memory, so the copy and the file write
      // below happen after it is released.
      auto records = env->lock_records();
      auto cube = boost::make_shared<orvia::cube_conf>();
      cube->key = platform::utf8_to_wide(key);
      cube->version = platform::utf8_to_wide(version);
      cube->pos_index = position;
      env->get_my_cubes()->cubes[cube->key] = cube;
    }
    // The text is the whole list, so after several calls the file holds all the cubes added so far
    // and not just the last one.
    const std::string text = env->my_cubes_copy().to_string();
    *env->mainconfs_wstream(L"my_cubes.json") << text;
  }
  // The install folder and runtime library of an installed, signed cube.
  void place_files(const std::string& key, const std::string& version) {
    for (const auto& file : install_test::signed_cube(key, signer))
      install_test::write_bytes(install_folder(key, version) + "/" + file.first, file.second);
    fs::create_directories(runtime());
    // copy_file fails if the target exists, so a cube's files can be placed only once in a data
    // home. The scenarios use a new data home each time.
    fs::copy_file(install_folder(key, version) + "/" + key + ".so", runtime_library(key, version));
  }
  void check() {
    cube_check_svc svc(conf(), agent.get(), env->get_my_cubes());
    svc.check();
  }
  // key -> (version, position) as my_cubes.json holds them.
  std::map<std::string, std::pair<std::string, int>> my_cubes_file() {
    // Replaces the list in memory with the file's content, so the result shows what was really
    // saved. A case that wants to look at the list in memory must do so before calling this.
    orvia::brenmar_env::ins()->reload_my_cubes();
    std::map<std::string, std::pair<std::string, int>> out;
    for (const auto& entry : env->my_cubes_copy().cubes)
      out[platform::wide_to_utf8(entry.first)] = {platform::wide_to_utf8(entry.second->version),
                                                  entry.second->pos_index};
    return out;
  }
  using file_list = std::map<std::string, std::pair<std::string, int>>;
};

TEST_F(check_env, deleted_runtime_library_is_copied_again_without_a_download) {
  list("Alpha", "1.0");
  add_to_my_cubes("Alpha", "1.0", 0);
  place_files("Alpha", "1.0");
  // Only the runtime copy goes. The install folder still holds the library at the catalogue's
  // latest version, so the repair needs no package.
  fs::remove(runtime_library("Alpha", "1.0"));

  check();

  EXPECT_TRUE(fs::exists(runtime_library("Alpha", "1.0")));
  EXPECT_EQ(cloud.server.hits("/pkg/Alpha-1.0.7z"), 0u);
  EXPECT_TRUE(cube_test::logged("cube Alpha reinstalled at version 1.0"));
  EXPECT_EQ(my_cubes_file(), (file_list{{"Alpha", {"1.0", 0}}}));
  EXPECT_EQ(announcements_seen(), 1u);
}

// All scenarios begin with Alpha, Beta and Gamma at 1.0 in positions 0 to 2 and with Beta's
// runtime library missing. The expected lists show that positions stay without gaps: when Beta
// goes, Gamma moves from 2 to 1.
TEST_F(check_env, scenarios_on_three_cubes) {
  const struct scenario {
    const char* name;
    std::function<void(check_env&)> arrange;
    file_list expected;
    const char* log_part;  // a text of the main log, or ""
  } cases[] = {
      {"lifestatus Normal: removed, others renumbered, files kept",
       [](check_env& t) { t.list("Beta", "1.0", "Normal"); }, {{"Alpha", {"1.0", 0}}, {"Gamma", {"1.0", 1}}},
       "cube Beta 1.0 removed from my cubes"},
      {"unknown: removed", [](check_env& t) { t.catalogue.erase("Beta"); },
       {{"Alpha", {"1.0", 0}}, {"Gamma", {"1.0", 1}}}, "cube Beta is not in the catalogue"},
      {"first removed, second reinstalled at the latest version: first stays removed",
       [](check_env& t) {
         // Alpha is dropped earlier in the same pass that reinstalls Beta. Saving Beta's new
         // version must not bring Alpha back, so Beta ends at position 0 and Gamma at 1.
         t.list("Alpha", "1.0", "offline");
         t.list("Beta", "2.0");
         t.serve_signed("Beta", "2.0");
       },
       {{"Beta", {"2.0", 0}}, {"Gamma", {"1.0", 1}}}, "cube Beta reinstalled at version 2.0"},
      {"reinstall failing: kept, logged",
       [](check_env& t) {
         // The catalogue promises 2.0 but the download fails, so Beta must keep both its old
         // version 1.0 and its position 1.
         t.list("Beta", "2.0");
         t.cloud.server.route("/pkg/Beta-2.0.7z", test_support::http_reply::text(404, "gone"));
       },
       {{"Alpha", {"1.0", 0}}, {"Beta", {"1.0", 1}}, {"Gamma", {"1.0", 2}}},
       "cube Beta kept, its reinstall failed: download pkg file error"},
      {"server down (last: the reply cache then stays offline): kept, logged",
       [](check_env& t) { cloud_test::point_services_at("http://127.0.0.1:1"); },
       {{"Alpha", {"1.0", 0}}, {"Beta", {"1.0", 1}}, {"Gamma", {"1.0", 2}}}, "cube Beta kept, not checked:"},
  };
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.name);
    // Every scenario gets its own data home, so lists and files of the one before cannot leak in.
    // The environment variable must be set before start_init, which starts the environment on that
    // folder.
    test_support::temp_folder data;
    ::setenv("VELMORA_COMMON_APPDATA", data.path().c_str(), 1);
    cloud_test::point_services_at(cloud.server.base_url());
    env->start_init(L"velmora_brenmar", nullptr);
    // The agent works through the address of the environment's list, so it is built again from the
    // list the environment holds after its restart.
    agent = std::make_unique<orvia::cube_svc_agent>(
        &env->get_my_cubes()->cubes,
        boost::make_shared<orvia::nimbra::cube_svc_impl>(
            boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr));
    // Cleared after the restart, so the log check below sees only lines written for this scenario.
    cube_test::main_log_lines().clear();
    catalogue.clear();
    int position = 0;
    for (const char* key : {"Alpha", "Beta", "Gamma"}) {
      list(key, "1.0");
      add_to_my_cubes(key, "1.0", position++);
      place_files(key, "1.0");
    }
    fs::remove(runtime_library("Beta", "1.0"));  // Beta needs repair
    // Runs after the common start and overrides parts of it: listing Beta at 2.0 changes the
    // catalogue, while the user's list and the files stay at 1.0.
    c.arrange(*this);

    check();

    // Undoes the address set by the server-down scenario before the results are read.
    cloud_test::point_services_at(cloud.server.base_url());
    EXPECT_EQ(my_cubes_file(), c.expected);
    std::string lines;
    for (const std::string& line : cube_test::main_log_lines()) lines += line + "\n";
    EXPECT_TRUE(cube_test::logged(c.log_part)) << lines;
    // Holds for removed cubes too: leaving the user's list does not delete a cube's install
    // folder, and an upgrade leaves the 1.0 folder in place.
    for (const char* key : {"Alpha", "Beta", "Gamma"})
      EXPECT_TRUE(fs::exists(install_folder(key, "1.0") + "/" + key + ".so")) << key;
  }
}

TEST_F(check_env, empty_list_returns_without_reading_my_cubes_again) {
  // The file holds a cube the list in memory does not.
  add_to_my_cubes("Alpha", "1.0", 0);
  {
    auto records = env->lock_records();
    env->get_my_cubes()->cubes.clear();
  }

  check();

  // Reads memory without my_cubes_file(), which would reload the file itself. Had the pass
  // reloaded it, Alpha would be back in this copy.
  EXPECT_TRUE(env->my_cubes_copy().cubes.empty());
  EXPECT_EQ(cloud.server.requests().size(), 0u);
}

}  // namespace
