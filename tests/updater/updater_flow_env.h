// The updater as a person meets it: the real program, copied with a host
// stand-in (given a version block) into a program folder of the test's own,
// run on the test's private X server against local cloud servers (one per
// release environment) that answer the ping, list host versions and serve a
// signed stand-in installer. The test answers the updater's boxes with real
// clicks and looks at the screen.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_control.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/core/cube/cube_package_kit.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/child_process.h"
#include "tests/support/host_program_kit.h"
#include "tests/support/http_test_server.h"
#include "tests/updater/stub_host_log.h"
#include "tests/updater/updater_boxes.h"
#include "tests/support/x_windows.h"
#include "ui/cube_msgbox.h"

extern char** environ;

namespace updater_test {

namespace fs = std::filesystem;
namespace gfx = platform::gfx;

// The updater program, run with its output in a file.
class updater_process {
 public:
  updater_process(const std::string& program, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~updater_process() {
    if (pid_ > 0 && !code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit code once it ended within `timeout_ms`, else nothing; -1 after
  // a signal.
  std::optional<int> wait(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!code_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      gui_test::pump_for(20);
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
};

// One local cloud: liveness page, host listing, installer and signature.
struct cloud_server {
  test_support::http_test_server server;
  std::mutex mutex;  // guards the members below
  std::string ping_answer = "gg";
  std::vector<std::string> listed{"1.0.0.10"};
  bool listing_ok = true;
  std::string list_type = "2";  // the type of host listing answered

  void route_cloud() {
    server.route("/live.html", [this](const test_support::http_request_record&) {
      std::lock_guard<std::mutex> guard(mutex);
      return test_support::http_reply::text(200, ping_answer);
    });
    server.route("/svc.php", [this](const test_support::http_request_record& request) {
      std::lock_guard<std::mutex> guard(mutex);
      if (!listing_ok || request.query_value("fun") != "getCubeList" || request.query_value("type") != list_type)
        return test_support::http_reply::text(200, R"({"result":"false","data":"no list"})");
      return test_support::http_reply::text(200, test_support::host_listing_json(listed));
    });
  }
  // Requests whose path starts with `prefix`.
  std::size_t hits_under(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& r : server.requests())
      if (r.path().rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

class flow : public gui_test::fixture {
 protected:
  test_support::temp_folder programs;  // the install folder: updater, host, resources
  test_support::temp_folder work;      // what the stand-ins write
  install_test::publisher signer;
  std::map<std::string, std::unique_ptr<cloud_server>> clouds;  // by channel
  std::string installer;                                        // the stand-in installer's bytes

  void SetUp() override {
    gui_test::fixture::SetUp();
    ::unsetenv("VELMORA_SPACE");
    ::unsetenv("UPDATER_TEST_HOST_STUBBORN");
    ::setenv("UPDATER_TEST_DIR", work.path().c_str(), 1);
    ::setenv("LD_LIBRARY_PATH", test_support::binary_folder().c_str(), 1);
    fs::copy_file(test_support::binary_folder() + "/Velmora_update", updater_path());
    fs::create_directories(programs.path() + "/resources");
    fs::create_directory_symlink(test_support::binary_folder() + "/resources/themes",
                                 programs.path() + "/resources/themes");
    host_version("1.0.0.9");
    installer = install_test::read_bytes(test_support::binary_folder() + "/updater_stub_installer");
    ::setenv(platform::setting_variable("installer_publisher_keys").c_str(), signer.public_base64().c_str(), 1);
    for (const char* channel : {"dev", "alpha", "release"}) {
      auto cloud = std::make_unique<cloud_server>();
      cloud->route_cloud();
      const std::string base = cloud->server.base_url();
      ::setenv(platform::setting_variable(std::string("service_") + channel + "_base").c_str(), base.c_str(), 1);
      ::setenv(platform::setting_variable(std::string("download_") + channel + "_base").c_str(), base.c_str(), 1);
      clouds[channel] = std::move(cloud);
      serve_installer(channel, "1.0.0.10", installer, signer.sign(installer));
    }
  }
  void TearDown() override {
    for (long pid : platform::processes_of_program(host_path())) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  std::string updater_path() const { return programs.path() + "/Velmora_update"; }
  std::string host_path() const { return programs.path() + "/Velmora"; }
  cloud_server& cloud(const std::string& channel = "release") { return *clouds.at(channel); }
  static std::string installer_path(const std::string& channel, const std::string& version) {
    return "/vl/velmora-" + version + "-" + channel + "-common.exe";
  }
  void serve_installer(const std::string& channel, const std::string& version, const std::string& bytes,
                       const std::string& signature) {
    cloud(channel).server.route(installer_path(channel, version), test_support::http_reply::text(200, bytes));
    cloud(channel).server.route(installer_path(channel, version) + ".sig",
                                test_support::http_reply::text(200, signature));
  }
  void serve_installer_reply(const std::string& channel, const std::string& version, test_support::http_reply reply) {
    cloud(channel).server.route(installer_path(channel, version), std::move(reply));
  }

  // The host stand-in with `version` in its version block; "" for none.
  void host_version(const std::string& version) {
    fs::remove(host_path());
    const std::string stub = test_support::binary_folder() + "/updater_stub_host";
    if (version.empty()) {
      fs::copy_file(stub, host_path());
      return;
    }
    ASSERT_EQ(test_support::copy_with_version(stub, host_path(), version, work.path() + "/block"), "");
  }
  void env_word(const std::optional<std::string>& word) {
    const std::string path = programs.path() + "/resources/env.dat";
    fs::remove(path);
    if (word) std::ofstream(path) << *word << "\n";
  }

  // Starts the host stand-in as a user would and waits for it.
  void start_host() {
    const long before = host_lines("started");
    ASSERT_TRUE(platform::spawn_detached(host_path(), {}).started);
    for (int i = 0; i < 6000 && host_lines("started") == before; ++i) gui_test::pump_for(10);
    ASSERT_GT(host_lines("started"), before);
  }
  long host_lines(const std::string& word) const { return host_log_lines(work.path(), word); }
  bool host_running() const { return !platform::processes_of_program(host_path()).empty(); }
  // Waits a while for a restarted host.
  bool host_restarted(long starts_before) {
    for (int i = 0; i < 6000 && host_lines("started") <= starts_before; ++i) gui_test::pump_for(10);
    return host_lines("started") > starts_before;
  }
  // Where the stand-in installer says it ran from, after waiting a while
  // for it ("" when it did not run).
  std::string installer_ran(bool expect_it) {
    const std::string marker = work.path() + "/installer-ran";
    for (int i = 0; expect_it && i < 6000 && !fs::exists(marker); ++i) gui_test::pump_for(10);
    if (!expect_it) gui_test::pump_for(200);
    return test_support::read_file(marker);
  }
  std::string installed_setup() const {
    return platform::native_path(platform::common_appdata_folder() + L"/velmora/data/velmora_setup.exe");
  }
  std::string cached_setup() const {
    return platform::native_path(platform::common_appdata_folder() + L"/velmora/cache/velmora_setup.exe");
  }
  std::string update_log() const {
    return test_support::read_file(platform::native_path(platform::templates_folder() + L"/Update_log.log_main.log"));
  }

  std::unique_ptr<updater_process> start_updater() {
    auto p = std::make_unique<updater_process>(updater_path(), work.path() + "/updater.out");
    EXPECT_TRUE(p->started());
    return p;
  }
  std::string updater_output() const { return test_support::read_file(work.path() + "/updater.out"); }
};

}  // namespace updater_test
