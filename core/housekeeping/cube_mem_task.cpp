/*
 * Between two status log lines, takes a snapshot of process memory and then messages an open
 * viewer window. Each run replaces the snapshot, while AppendMemList keeps a second list, keyed by
 * process id, that execute neither reads nor fills. A null log drops the status lines but not the
 * snapshot or the message.
 */
#include "core/housekeeping/cube_mem_task.h"

#include <cerrno>
#include <cstring>

#include "platform/memory_status.h"
#include "platform/winmsg/window_messages.h"

namespace orvia {

namespace {

// "物理内存使用百分比:45%  总物理内存大小:15923M 剩余物理内存:8000M
// 总虚拟内存大小:134217728M 剩余虚拟内存: 134213000M", sizes in MiB.
std::wstring status_line(const platform::memory_status& status) {
  // Shifting by 20 divides bytes by 1048576 and drops the remainder, so 1572864 bytes shows as 1M.
  return L"物理内存使用百分比:" + std::to_wstring(status.memory_load) + L"% " + L" 总物理内存大小:" +
         std::to_wstring(status.total_physical >> 20) + L"M 剩余物理内存:" +
         std::to_wstring(status.available_physical >> 20) + L"M 总虚拟内存大小:" +
         std::to_wstring(status.total_virtual >> 20) + L"M 剩余虚拟内存: " +
         std::to_wstring(status.available_virtual >> 20) + L"M";
}

}  // namespace

const wchar_t* cube_mem_task::viewer_title() { return L"Velmora Memory Viewer"; }

const char* cube_mem_task::cleaned_text() { return "完成一次清理"; }

bool cube_mem_task::execute(xlogger_holder* log) {
  if (log != nullptr) {
    XLOG_DBG(log) << L"优化前";
    XLOG_DBG(log) << status_line(platform::read_memory_status());
  }
  last_walk_.clear();
  for (const platform::process_memory& process : platform::list_process_memory()) {
    cube_meminfo info;
    info.pid = process.pid;
    info.exe_name = process.exe_name;
    info.peak_working_set = static_cast<std::size_t>(process.peak_resident);
    info.working_set = static_cast<std::size_t>(process.resident);
    last_walk_.push_back(std::move(info));
  }
  if (const platform::HWND viewer = platform::find_window(viewer_title())) {
    // Zero may be the viewer's own answer, so errno is cleared first and only a nonzero value
    // afterwards counts as failure.
    errno = 0;
    if (platform::send_copy_data(viewer, 0, 0, cleaned_text()) == 0 && errno != 0) {
      // Copied before logging, which may itself change errno.
      const int error = errno;
      XLOG_DBG(log) << L"the viewer did not take the message: " << std::strerror(error);
    }
  }
  if (log != nullptr) {
    XLOG_DBG(log) << L"优化后";
    XLOG_DBG(log) << status_line(platform::read_memory_status());
  }
  return true;
}

bool cube_mem_task::stop_execute(bool /*stop_for_good*/) { return true; }

void cube_mem_task::AppendMemList(const cube_meminfo::sptr& info) {
  if (!info) return;
  // A match is updated through the shared pointer, so other holders of the kept entry see the new
  // values; the passed object is not stored.
  for (const cube_meminfo::sptr& kept : mem_list_) {
    if (kept->pid != info->pid) continue;
    kept->exe_name = info->exe_name;
    kept->peak_working_set = info->peak_working_set;
    kept->working_set = info->working_set;
    return;
  }
  XLOG_DBG(log_ins(log_def::main_log)) << L"当前名称:" << info->exe_name << L"  内存值:" << info->working_set << L"/"
                                       << info->peak_working_set;
  mem_list_.push_back(info);
}

}  // namespace orvia
