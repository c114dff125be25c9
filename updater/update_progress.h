// The progress bar's arithmetic: what one timer tick makes of the two
// counts of the download, and the text under the bar.
// Not thread-safe: the GUI thread owns it (the counts it reads are atomic).
#pragma once

#include <cstdint>
#include <string>

namespace pallisk {

class update_progress {
 public:
  // The widest the bar's middle grows: 3 px per percent.
  static constexpr int kFullWidth = 300;

  // One tick: takes the counts, works out the percent (0 while the total is
  // unknown, never above 100, even when a server sends more than it
  // announced) and widens the bar by 3 px per percent gained. Returns true
  // when the bar has reached its full width (timer 1 may stop).
  bool tick(std::int64_t total, std::int64_t received);

  int percent() const { return last_percent_; }
  int bar_width() const { return bar_width_; }
  double total_bytes() const { return total_; }
  double received_bytes() const { return received_; }

  // "当前已下载：" + received MiB + "M/" + total MiB + "M", each rounded to
  // two decimals and printed without trailing zeros (1.5, 0, 12.25).
  std::wstring text() const;
  // The same for any two counts.
  static std::wstring text_for(double total, double received);

 private:
  double total_ = 0;
  double received_ = 0;
  int last_percent_ = 0;
  int bar_width_ = 0;
};

}  // namespace pallisk
