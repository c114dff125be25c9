// The launcher over a data home that an earlier run made and that was then
// spoilt: a home mounted read-only, a settings folder it may not write, a
// settings member of the wrong type. What the launcher says names the file
// (and, for a member, the member and the type it must have).
#include <X11/Xlib.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/started_program.h"

using namespace launcher_test;
namespace fs = std::filesystem;

namespace {

class launcher_data_home : public gui_test::fixture {};

std::string main_json() { return data_home() + "/conf/1000/kestin/main.json"; }

// Runs the launcher of `where` once, until its account manager shows, so
// that its data home holds every file of a used home.
void make_used_home(const install& where) {
  launcher_process kestin(where);
  ASSERT_NE(launcher_window(kestin.pid()), 0u) << launcher_log();
  ASSERT_NE(wait_child(where, "tarvin", "show", 60000).window, 0u) << launcher_log();
  kestin.kill_now();
}

// Every folder below `root` (itself included) 0555 and every file 0444, as
// a home mounted read-only reads.
void make_read_only(const std::string& root) {
  std::vector<fs::path> all{root};
  for (const auto& entry : fs::recursive_directory_iterator(root)) all.push_back(entry.path());
  for (const fs::path& p : all) ::chmod(p.c_str(), fs::is_directory(p) ? 0555 : 0444);
}

void make_writable(const std::string& root) {
  ::chmod(root.c_str(), 0700);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600);
}

// Starts the launcher as a user without root's power over permissions,
// waits for its start-failure box (its picture as `shot`), answers it and
// gives the exit code and what the launcher wrote.
struct failed_start {
  std::optional<int> code;
  std::string said;
};
failed_start start_that_fails(const install& where, const std::string& work, const std::string& shot) {
  failed_start result;
  const std::string output = work + "/output";
  test_support::started_program kestin(where.bin() + "/Kestin", output, true);
  if (!kestin.started()) return result;
  Display* d = XOpenDisplay(nullptr);
  const bool shown = d && wait_until([&] { return find_x_window(d, "Velmora提醒") != 0 || kestin.exit_code(); }, 60000);
  if (d) XCloseDisplay(d);
  if (shown && !kestin.exit_code()) {
    gui_test::pump_for(300);
    gui_test::save_shot(gui_test::screenshot(), shot);
    answer_box("Velmora提醒");
  }
  wait_until([&] { return kestin.exit_code().has_value(); }, 60000);
  result.code = kestin.exit_code();
  result.said = test_support::read_file(output);
  return result;
}

TEST_F(launcher_data_home, a_read_only_home_names_the_file_that_cannot_be_written) {
  install where;
  make_used_home(where);
  make_read_only(data_home());
  test_support::temp_folder work;
  const failed_start run = start_that_fails(where, work.path(), "launcher_read_only_home_box");
  make_writable(data_home());
  EXPECT_EQ(run.code, std::optional<int>(1)) << run.said;
  // SQLite's own words stay, with the database's file beside them.
  const std::string db = data_home() + "/data/1000/kestin/notice_msg.db";
  EXPECT_NE(run.said.find("attempt to write a readonly database"), std::string::npos) << run.said;
  EXPECT_NE(run.said.find(
                "Kestin: 环境启动失败: SQLITE_READONLY[8]: attempt to write a readonly database (file: " + db + ")"),
            std::string::npos)
      << run.said;
  EXPECT_GE(count_lines_with(launcher_log(), db), 1) << launcher_log();
}

TEST_F(launcher_data_home, a_settings_file_that_cannot_be_written_back_is_logged_with_its_reason) {
  install where;
  make_used_home(where);
  const std::string stale = "{ \"appdata_home\" : \"/stale\" , \"kestin_home\" : \"/stale\" }";
  std::ofstream(main_json(), std::ios::binary | std::ios::trunc) << stale;
  const std::string folder = data_home() + "/conf/1000/kestin";
  ::chmod(folder.c_str(), 0555);
  test_support::temp_folder work;
  {
    test_support::started_program kestin(where.bin() + "/Kestin", work.path() + "/output", true);
    ASSERT_TRUE(kestin.started());
    // It starts all the same; the line says which file and why.
    EXPECT_NE(launcher_window(kestin.pid()), 0u) << test_support::read_file(work.path() + "/output");
    const std::string line = "[err: orvia::save_conf_text] : cannot write the configuration file " + main_json() + ": ";
    EXPECT_TRUE(wait_until([&] { return count_lines_with(launcher_log(), line) == 1; }, 60000)) << launcher_log();
    EXPECT_EQ(count_lines_with(launcher_log(), "Permission denied"), 1) << launcher_log();
  }
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(test_support::read_file(main_json()), stale);
}

struct wrong_member {
  const char* what;
  std::string file;
  std::string text;
  std::string named;  // what the box, stderr and the log say
};

TEST_F(launcher_data_home, a_member_of_the_wrong_type_is_named_with_the_type_it_must_have_and_its_file) {
  const std::string user = data_home() + "/conf/current_user.json";
  const wrong_member cases[] = {
      {"a number for a text", main_json(), "{ \"appdata_home\" : 5 , \"kestin_home\" : \"\" }",
       "解析json内容失败! 成员\"appdata_home\"必须是字符串，这里是整数 : " + main_json()},
      {"an object for a text", main_json(), "{ \"appdata_home\" : \"\" , \"kestin_home\" : { } }",
       "解析json内容失败! 成员\"kestin_home\"必须是字符串，这里是对象 : " + main_json()},
      {"a text that is no number", user, "{ \"id\" : \"12a\" }",
       "解析json内容失败! 成员\"id\"必须是整数或十进制数字的字符串，这里的字符串不是32位整数 : " + user},
  };
  install where;
  make_used_home(where);
  int shot = 0;
  for (const wrong_member& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = test_support::read_file(c.file);
    std::ofstream(c.file, std::ios::binary | std::ios::trunc) << c.text;
    test_support::temp_folder work;
    const failed_start run =
        start_that_fails(where, work.path(), "launcher_wrong_member_box_" + std::to_string(++shot));
    EXPECT_EQ(run.code, std::optional<int>(1)) << run.said;
    EXPECT_NE(run.said.find(c.named), std::string::npos) << run.said;
    EXPECT_EQ(run.said.find("bad_any_cast"), std::string::npos) << run.said;
    EXPECT_EQ(run.said.find("bad lexical cast"), std::string::npos) << run.said;
    EXPECT_GE(count_lines_with(launcher_log(), c.named), 1) << launcher_log();
    std::ofstream(c.file, std::ios::binary | std::ios::trunc) << kept;
  }
}

}  // namespace
