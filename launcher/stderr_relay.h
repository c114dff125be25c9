// The browsers' standard error passed on to the launcher's own, never at
// the cost of the GUI thread: what the launcher's stderr does not take at
// once (a pipe nobody reads, a reader that has gone) is dropped, counted and
// told in the launcher's log, at most once a minute while it goes on and
// once more when the launcher closes. After a drop the rest of that line is
// dropped too, so that what is passed on keeps whole lines where it can.
// GUI thread only (one per launcher; its browsers borrow it).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/nonblocking_output.h"

namespace kestin {

class stderr_relay {
 public:
  stderr_relay();
  stderr_relay(const stderr_relay&) = delete;
  stderr_relay& operator=(const stderr_relay&) = delete;

  // Passes `bytes` of a browser's stderr on, as far as the launcher's
  // stderr takes them now.
  void pass_on(std::string_view bytes);
  // Logs the bytes dropped since the last such line, if any.
  void report_dropped();

  std::uint64_t dropped_total() const { return dropped_total_; }

 private:
  platform::nonblocking_output out_;
  bool skipping_line_ = false;  // the rest of a line that was cut is dropped too
  std::uint64_t dropped_total_ = 0;
  std::uint64_t unreported_ = 0;
  std::chrono::steady_clock::time_point last_report_;
};

// How often, at most, dropped bytes are logged while drops go on.
constexpr int dropped_report_period_s = 60;

}  // namespace kestin
