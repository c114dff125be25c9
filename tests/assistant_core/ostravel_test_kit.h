// What the assistant core's tests share: a fixed clock, files read back,
// tasks that wait at a gate, and a plain HTTP client for the proxy.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace ostravel_test {

// Fixes the log kit's clock at 2010-03-26 `hh:mm:ss` local time (the tests
// run in CST-8).
void fix_clock(int hh, int mm, int ss);

// The whole file; "" when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// True once `done` holds, polled for at most `limit`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Sends `request` to 127.0.0.1:`port` and reads until the peer closes.
// Throws std::runtime_error when the connection fails.
std::string round_trip(unsigned short port, const std::string& request);

// Tasks that wait until the gate opens (or until they are stopped), so a
// test sees how many run at once.
struct gate {
  std::mutex m;  // guards everything below
  std::condition_variable changed;
  bool open = false;
  int running = 0;
  int ran = 0;

  void let_through();
  // True once `ran` reaches n.
  bool wait_ran(int n);
  int ran_count();
};

class gate_task : public orvia::task, public orvia::no_report_task {
 public:
  explicit gate_task(gate& g) : gate_(g) {}
  bool execute(xlogger_holder*) override;
  bool stop_execute(bool stop_for_good) override;

 private:
  gate& gate_;
};

// The number of threads of this process (a sanitizer's thread included
// from the first call on, so differences count the process's own).
int thread_count();

}  // namespace ostravel_test
