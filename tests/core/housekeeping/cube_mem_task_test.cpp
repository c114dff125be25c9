// The memory report: the status lines before and after, the walk that finds
// this test's own process, the message to a viewer window, and the kept
// list of AppendMemList.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <regex>

#include "core/housekeeping/cube_mem_task.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/support/own_log.h"

namespace {

bool logged(const log_test::own_log& log, const std::string& part) {
  for (const std::string& line : *log.lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(cube_mem_task, report_lists_this_process_with_a_resident_size) {
  log_test::own_log log;
  log.logger.flush_cached();  // past the start-up cache
  orvia::cube_mem_task task;
  EXPECT_TRUE(task.execute(&log.holder));

  const std::string self = std::filesystem::path(platform::own_program_path()).filename().string();
  const orvia::cube_meminfo* mine = nullptr;
  for (const orvia::cube_meminfo& info : task.last_walk())
    if (info.pid == platform::process_id()) mine = &info;
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(platform::wide_to_utf8(mine->exe_name), self);
  EXPECT_GT(mine->working_set, 0u);
  EXPECT_GE(mine->peak_working_set, mine->working_set);
  EXPECT_GT(task.last_walk().size(), 1u);  // the test's parent at least

  ASSERT_EQ(log.lines->size(), 4u);
  EXPECT_TRUE(logged(log, "] : 优化前"));
  EXPECT_TRUE(logged(log, "] : 优化后"));
  const std::regex status_line(
      "物理内存使用百分比:[0-9]{1,3}%  总物理内存大小:([0-9]+)M 剩余物理内存:([0-9]+)M 总虚拟内存大小:([0-9]+)M "
      "剩余虚拟内存: ([0-9]+)M");
  for (int i : {1, 3}) {
    std::smatch figures;
    const std::string& line = (*log.lines)[i];
    ASSERT_TRUE(std::regex_search(line, figures, status_line)) << line;
    EXPECT_GT(std::stoull(figures[1]), 0u);
    EXPECT_LE(std::stoull(figures[2]), std::stoull(figures[1]));
    EXPECT_LT(std::stoull(figures[4]), std::stoull(figures[3]));
    EXPECT_GT(std::stoull(figures[4]), 0u);
  }
}

TEST(cube_mem_task, without_a_log_nothing_is_written_and_the_walk_still_runs) {
  orvia::cube_mem_task task;
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_FALSE(task.last_walk().empty());
  EXPECT_TRUE(task.stop_execute(true));
}

TEST(cube_mem_task, viewer_window_gets_the_cleaning_text_with_its_real_utf8_length) {
  std::vector<std::string> received;
  std::vector<std::uint64_t> codes;
  const platform::HWND viewer = platform::create_window(
      orvia::cube_mem_task::viewer_title(),
      [&](platform::HWND, platform::UINT message, platform::WPARAM, platform::LPARAM lparam) -> platform::LRESULT {
        if (message == platform::WM_COPYDATA) {
          const auto* record = reinterpret_cast<const platform::COPYDATASTRUCT*>(lparam);
          received.emplace_back(static_cast<const char*>(record->lpData), record->cbData);
          codes.push_back(record->dwData);
        }
        return 1;
      });
  orvia::cube_mem_task task;
  EXPECT_TRUE(task.execute(nullptr));
  platform::destroy_window(viewer);
  EXPECT_TRUE(task.execute(nullptr));  // no viewer: no message
  ASSERT_EQ(received, std::vector<std::string>{"完成一次清理"});
  EXPECT_EQ(received[0].size(), 18u);
  EXPECT_EQ(codes, std::vector<std::uint64_t>{0});
}

TEST(cube_mem_task, append_mem_list_updates_a_known_process_and_logs_a_new_one) {
  auto record = [](unsigned long pid, const wchar_t* name, std::size_t working, std::size_t peak) {
    auto info = boost::make_shared<orvia::cube_meminfo>();
    info->pid = pid;
    info->exe_name = name;
    info->working_set = working;
    info->peak_working_set = peak;
    return info;
  };
  auto kept = std::make_shared<std::vector<std::string>>();
  xlogger_holder* main = log_ins(log_def::main_log);
  main->logger->get_writer().add_destination(std::make_unique<log_test::kept_lines>(kept));
  main->logger->flush_cached();
  *main->level = orvia::log_debug;

  orvia::cube_mem_task task;
  task.AppendMemList(record(7, L"a", 100, 200));
  task.AppendMemList(record(8, L"b", 1, 2));
  task.AppendMemList(record(7, L"a2", 300, 400));
  task.AppendMemList(nullptr);
  ASSERT_EQ(task.mem_list().size(), 2u);
  EXPECT_EQ(task.mem_list()[0]->exe_name, L"a2");
  EXPECT_EQ(task.mem_list()[0]->working_set, 300u);
  EXPECT_EQ(task.mem_list()[0]->peak_working_set, 400u);
  std::vector<std::string> new_process_lines;
  for (const std::string& line : *kept)
    if (line.find("当前名称:") != std::string::npos) new_process_lines.push_back(line);
  ASSERT_EQ(new_process_lines.size(), 2u);
  EXPECT_NE(new_process_lines[0].find("当前名称:a  内存值:100/200"), std::string::npos);
  EXPECT_NE(new_process_lines[1].find("当前名称:b  内存值:1/2"), std::string::npos);
}

}  // namespace
