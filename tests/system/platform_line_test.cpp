// The platform line as a person installs and runs it: the stand-in host of a
// staged tree logs in against a local cloud, installs and loads a signed cube
// from the local catalogue; its host-upgrade task then starts the staged
// updater, which finds a newer host, asks (answered with a real click),
// closes the host, downloads the signed installer and runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/process_control.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/core/cube/cube_package_kit.h"
#include "tests/support/child_process.h"
#include "tests/system/staged_tree.h"
#include "tests/tools/velmora_host/host_test_server.h"
#include "tests/updater/updater_boxes.h"

namespace {

namespace fs = std::filesystem;

// The version the catalogue offers for the host: newer than the build's own
// (the staged host carries the project's version).
constexpr const char kNewerHost[] = "99.0.0.2";

class platform_line : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    // The staged programs find their libraries beside them, nowhere else.
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("VELMORA_SPACE");
    ::setenv("UPDATER_TEST_DIR", work.path().c_str(), 1);
    // The installer of the newer host: the stand-in installer, signed by a
    // publisher the updater is told to trust.
    const std::string installer = install_test::read_bytes(STUB_INSTALLER);
    const std::string path = "/vl/velmora-" + std::string(kNewerHost) + "-release-common.exe";
    cloud.server.route(path, test_support::http_reply::text(200, installer));
    cloud.server.route(path + ".sig", test_support::http_reply::text(200, installer_signer.sign(installer)));
    ::setenv(platform::setting_variable("installer_publisher_keys").c_str(), installer_signer.public_base64().c_str(),
             1);
  }
  void TearDown() override {
    for (const char* program : {"/Velmora", "/Velmora_update"})
      for (long pid : platform::processes_of_program(stage.bin() + program)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  system_test::staged_tree stage;
  test_support::temp_folder work;  // what the stand-in installer writes
  host_test::local_cloud cloud{HOST_RECORDING_CUBE};
  install_test::publisher installer_signer;
};

TEST_F(platform_line, host_logs_in_loads_a_signed_cube_and_is_replaced_by_a_signed_installer) {
  ASSERT_EQ(stage.install_failure(), "");
  // The catalogue holds back the host listing until the cube is loaded, so
  // the upgrade cannot cut the install short; a failed listing is not
  // cached, and the task asks again every two seconds.
  cloud.withhold_host_listing(true);
  cloud.offer_host_version(kNewerHost);
  test_support::running_child host(stage.bin() + "/Velmora",
                                   {"--strategy=main", "--task-times=host_upgrade:2:1,cube_upgrade:7000:3600"});
  std::string seen;
  EXPECT_EQ(host_test::await(host, "started", &seen), "started velmora_brenmar main need_login=1") << seen;
  host.write("login u42 secret\n");
  EXPECT_EQ(host_test::await(host, "login", &seen), "login ok 42 u42") << seen;
  host.write("install Rec\n");
  EXPECT_EQ(host_test::await(host, "installed", &seen), "installed Rec 1.0") << seen;
  EXPECT_EQ(host_test::await(host, "cubes", &seen), "cubes 1 Rec-1.0") << seen;
  // The cube was checked against the publisher and loaded from the runtime
  // folder of the staged host's data home.
  const std::string data_home = platform::native_path(platform::common_appdata_folder() + L"/velmora");
  EXPECT_TRUE(fs::exists(data_home + "/runtime/Rec_1.0.so")) << seen;

  // The upgrade: the updater beside the host asks first.
  cloud.withhold_host_listing(false);
  ASSERT_TRUE(updater_test::answer_box(updater_test::question(kNewerHost), updater_test::answer::yes, 60000))
      << seen << test_support::read_file(work.path() + "/installer-ran");
  // It closes the host politely (the stand-in stops cleanly on SIGTERM)...
  EXPECT_EQ(host_test::await(host, "signal", &seen), "signal 15") << seen;
  EXPECT_EQ(host_test::await(host, "stopped", &seen), "stopped") << seen;
  EXPECT_EQ(host.finish(), 0);
  // ...downloads the installer with its signature and runs the checked copy.
  const std::string marker = work.path() + "/installer-ran";
  ASSERT_TRUE(gui_test::pump_until([&] { return fs::exists(marker); }, 60000)) << seen;
  const std::string ran_from = test_support::read_file(marker);
  EXPECT_NE(ran_from.find(data_home), std::string::npos) << ran_from;
  EXPECT_GE(cloud.server.hits("/vl/velmora-" + std::string(kNewerHost) + "-release-common.exe"), 1u);
  const std::string update_log =
      test_support::read_file(platform::native_path(platform::templates_folder() + L"/Update_log.log_main.log"));
  EXPECT_NE(update_log.find("当前版本 : 1.0.0.1云端版本 : " + std::string(kNewerHost)), std::string::npos)
      << update_log;
}

}  // namespace
