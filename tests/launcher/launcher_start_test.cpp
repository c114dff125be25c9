// The launcher's start as a real process on a private X server when
// something it needs is broken: damaged configuration files, a data folder
// it may not write, a runtime folder it cannot make. Each ends with a box
// and a line on standard error that name what failed and where, the same
// line in its log, and a non-zero exit code; damaged files stay as they
// were.
#include <X11/Xlib.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/paths.h"
#include "platform/text.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/started_program.h"

using namespace launcher_test;
namespace fs = std::filesystem;

namespace {

class launcher_start : public gui_test::fixture {};

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct start_failure {
  const char* what;
  std::function<void(const std::string& work)> spoil;  // breaks the start
  bool honour_permissions;  // start without root's power over permissions
  std::string named;        // what standard error and the log name (the file or folder)
  std::string kept;         // a damaged file that must stay as it was ("" for none)
};

TEST_F(launcher_start, start_failure_shows_a_box_names_its_cause_and_ends_with_code_1) {
  const std::string damaged_profile = R"({"id": 42, "username": )";
  const std::string damaged_settings = "not json at all";
  const start_failure cases[] = {
      {"damaged current_user.json",
       [&](const std::string&) { write_file(data_home() + "/conf/current_user.json", damaged_profile); }, false,
       "current_user.json", data_home() + "/conf/current_user.json"},
      {"damaged main.json",
       [&](const std::string&) { write_file(data_home() + "/conf/1000/kestin/main.json", damaged_settings); }, false,
       "main.json", data_home() + "/conf/1000/kestin/main.json"},
      {"read-only data folder",
       [](const std::string&) {
         fs::create_directories(data_home());
         ::chmod(data_home().c_str(), 0555);
       },
       true, data_home(), ""},
      {"runtime folder that cannot be made",
       [](const std::string& work) {
         write_file(work + "/runtime", "a file where the runtime folder's parent belongs");
         ::setenv("XDG_RUNTIME_DIR", (work + "/runtime").c_str(), 1);
       },
       false, "/runtime/velmora", ""},
  };
  install where;
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  int shot = 0;
  for (const start_failure& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::temp_folder work;
    c.spoil(work.path());
    const std::string kept_before = c.kept.empty() ? "" : test_support::read_file(c.kept);
    const std::string output = work.path() + "/output";
    std::optional<int> code;
    {
      test_support::started_program kestin(where.bin() + "/Kestin", output, c.honour_permissions);
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      ASSERT_TRUE(kestin.started());
      // The box, as a person sees it, then its OK.
      Display* d = XOpenDisplay(nullptr);
      ASSERT_NE(d, nullptr);
      const bool shown = wait_until([&] { return find_x_window(d, "Velmora提醒") != 0 || kestin.exit_code(); }, 60000);
      XCloseDisplay(d);
      EXPECT_TRUE(shown && !kestin.exit_code()) << test_support::read_file(output);
      gui_test::pump_for(300);
      gui_test::save_shot(gui_test::screenshot(), "launcher_start_failure_" + std::to_string(++shot));
      answer_box("Velmora提醒");
      wait_until([&] { return kestin.exit_code().has_value(); }, 60000);
      code = kestin.exit_code();
    }
    EXPECT_EQ(code, std::optional<int>(1)) << test_support::read_file(output);
    const std::string said = test_support::read_file(output);
    EXPECT_NE(said.find("Kestin: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_EQ(said.find("std::exception"), std::string::npos) << said;
    EXPECT_GE(count_lines_with(launcher_log(), c.named), 1) << launcher_log();
    if (!c.kept.empty()) {
      EXPECT_EQ(test_support::read_file(c.kept), kept_before);
    }
    ::chmod(data_home().c_str(), 0700);
    fs::remove_all(data_home());
    fs::remove_all(platform::native_path(platform::templates_folder()));
  }
}

}  // namespace
