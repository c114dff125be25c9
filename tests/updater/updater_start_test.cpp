// The updater's start when something it needs is broken: a skin picture of
// its frame missing or damaged, a platform environment that cannot start, a
// runtime folder it cannot make, no display. Each ends with a line on
// standard error and in its log that names what failed and where, a box when
// there is a display, and a non-zero exit code; the host is left alone.
#include <X11/keysym.h>

#include "tests/updater/updater_flow_env.h"

namespace {

using namespace updater_test;

// The updater's exit code after a failed start.
constexpr int kStartFailed = 3;

void write_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct start_failure {
  const char* what;
  std::function<void()> spoil;  // breaks the start
  std::string named;            // what standard error and the log name
};

TEST_F(flow, start_failure_shows_a_box_names_its_cause_and_ends_with_code_3) {
  // The theme as a folder of its own, so its pictures can be spoiled.
  const std::string themes = programs.path() + "/resources/themes";
  fs::remove(themes);
  fs::copy(test_support::binary_folder() + "/resources/themes", themes, fs::copy_options::recursive);
  const std::string frame = themes + "/default/dialog_board/";
  const std::string profile = platform::native_path(platform::common_appdata_folder() + L"/velmora/conf/current_user.json");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  const start_failure cases[] = {
      {"title.bmp missing", [&] { fs::remove(frame + "title.bmp"); }, frame + "title.bmp"},
      {"close01.bmp damaged", [&] { write_file(frame + "close01.bmp", "BM not a picture"); }, frame + "close01.bmp"},
      {"environment that cannot start", [&] { write_file(profile, R"({"id": 7, "username": )"); },
       "current_user.json"},
      {"runtime folder that cannot be made",
       [&] {
         write_file(work.path() + "/runtime", "a file where a folder belongs");
         ::setenv("XDG_RUNTIME_DIR", (work.path() + "/runtime").c_str(), 1);
       },
       work.path() + "/runtime/velmora"},
  };
  int shot = 0;
  for (const start_failure& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept_frame = test_support::binary_folder() + "/resources/themes/default/dialog_board/";
    for (const char* picture : {"title.bmp", "close01.bmp"}) fs::copy_file(kept_frame + picture, frame + picture,
                                                                           fs::copy_options::overwrite_existing);
    start_host();
    c.spoil();
    fs::remove(work.path() + "/updater.out");
    auto updater = start_updater();
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // A box of its own, as a person sees it, then Return on it.
    const bool boxed = gui_test::pump_until([] { return !windows_titled(kBoxTitle).empty(); }, 60000);
    EXPECT_TRUE(boxed) << updater_output();
    gui_test::pump_for(300);
    gui_test::save_shot(gui_test::screenshot(), "updater_start_failure_" + std::to_string(++shot));
    if (boxed) {
      EXPECT_TRUE(focus_top_level(platform::wide_to_utf8(kBoxTitle)));
      gui_test::tap_key(XK_Return);
    }
    EXPECT_EQ(updater->wait(20000), std::optional<int>(kStartFailed)) << updater_output();
    EXPECT_NE(updater_output().find("Velmora_update: "), std::string::npos) << updater_output();
    EXPECT_NE(updater_output().find(c.named), std::string::npos) << updater_output();
    EXPECT_NE(update_log().find(c.named), std::string::npos) << update_log();
    EXPECT_EQ(update_log().find("下载完成并成功关闭"), std::string::npos) << update_log();
    EXPECT_TRUE(host_running());
    EXPECT_EQ(host_lines("closed"), 0);
    EXPECT_EQ(cloud().hits_under("/vl/"), 0u);
    fs::remove(profile);
    fs::remove(platform::native_path(platform::templates_folder() + L"/Update_log.log_main.log"));
    TearDown();
  }
}

// The log's last line, without its time stamp.
std::string last_line(const std::string& log) {
  std::string text = log;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

TEST_F(flow, last_log_line_names_the_ending_and_only_a_started_installer_says_done) {
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::optional<answer> reply;  // the answer to the question, none when none is asked
    std::wstring box;             // the box answered with "我知道了" otherwise ("" for none)
    const char* ending;
  } cases[] = {
      {"ping failed", [&] { cloud().ping_answer = "down"; }, std::nullopt, L"不能连接Velmora的服务,无法获取最新版本",
       "UpDate程序关闭: 不能连接Velmora的服务"},
      {"listing refused", [&] { cloud().listing_ok = false; }, std::nullopt, L"", "UpDate程序关闭: 获取云端组件列表失败"},
      {"declined", [] {}, answer::no, L"", "UpDate程序关闭: 用户选择不升级"},
      {"no newer version", [&] { cloud().listed = {"1.0.0.9"}; }, std::nullopt, L"暂无升级", "UpDate程序关闭: 暂无升级"},
      {"installer started", [] {}, answer::yes, L"", "UpDate程序下载完成并成功关闭"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> guard(cloud().mutex);
      cloud().ping_answer = "gg";
      cloud().listing_ok = true;
      cloud().listed = {"1.0.0.10"};
      c.prepare();
    }
    fs::remove(platform::native_path(platform::templates_folder() + L"/Update_log.log_main.log"));
    start_host();
    auto updater = start_updater();
    if (c.reply) {
      ASSERT_TRUE(answer_box(question("1.0.0.10"), *c.reply)) << updater_output();
    }
    if (!c.box.empty()) {
      ASSERT_TRUE(answer_box(c.box, answer::ok)) << updater_output();
    }
    EXPECT_EQ(updater->wait(30000), std::optional<int>(0)) << updater_output();
    installer_ran(c.reply == answer::yes);  // the installer, when it runs, has finished
    const std::string line = last_line(update_log());
    EXPECT_NE(line.find(c.ending), std::string::npos) << update_log();
    EXPECT_EQ(update_log().find("下载完成并成功关闭") != std::string::npos, c.reply == answer::yes) << update_log();
    TearDown();
    fs::remove(work.path() + "/installer-ran");
  }
}

TEST_F(flow, updater_without_a_display_says_so_and_ends_with_code_3) {
  const std::string display = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  auto updater = start_updater();
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(updater->wait(20000), std::optional<int>(kStartFailed));
  EXPECT_NE(updater_output().find("Velmora_update: "), std::string::npos) << updater_output();
  EXPECT_NE(updater_output().find("display"), std::string::npos) << updater_output();
  EXPECT_EQ(cloud().server.hits("/live.html"), 0u);
}

}  // namespace
