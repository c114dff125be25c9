// A memory report over the processes of the machine, for an outside
// debug-log viewer: the memory status before and after, the walk over the
// processes, and a "完成一次清理" copy-data message to the viewer's window
// when one is open. Nothing in the platform runs it by itself.
//
// Not thread-safe: one thread runs a task object.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

// One process of the memory report.
struct CULMETH_API cube_meminfo {
  typedef boost::shared_ptr<cube_meminfo> sptr;
  unsigned long pid = 0;
  std::wstring exe_name;              // the executable's file name
  std::size_t peak_working_set = 0;   // bytes
  std::size_t working_set = 0;        // bytes
};

class CULMETH_API cube_mem_task : public task, public no_report_task {
 public:
  // The title of the viewer's window that receives the message.
  static const wchar_t* viewer_title();
  // The message's text, UTF-8, sent without a terminating zero.
  static const char* cleaned_text();

  // Logs the memory status (to `log`, when given) before and after a walk
  // over the processes whose memory this process may read, and tells the
  // viewer. Always true.
  bool execute(xlogger_holder* log) override;
  // Nothing to stop; true.
  bool stop_execute(bool stop_for_good) override;

  // The processes of the last walk.
  const std::vector<cube_meminfo>& last_walk() const { return last_walk_; }

  // Keeps `info` in the list: an entry of the same process id takes the new
  // name and sizes; a new process is logged to the main log (debug) and
  // appended.
  void AppendMemList(const cube_meminfo::sptr& info);
  const std::vector<cube_meminfo::sptr>& mem_list() const { return mem_list_; }

 private:
  std::vector<cube_meminfo> last_walk_;
  std::vector<cube_meminfo::sptr> mem_list_;
};

}  // namespace orvia
