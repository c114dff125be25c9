/*
 * Turns raw byte counts into bar state: a tick stores the clamped counts for text() and moves
 * percent and width only upward, so neither shrinks if the counts fall back.
 */
#include "updater/update_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pallisk {
namespace {

// Rounded to two decimals through "%.2f", as the figures are shown.
double megabytes(double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", bytes / 1048576.0);
  // Parsing back drops the padding: 1572864 bytes become "1.50", then 1.5.
  return std::strtod(text, nullptr);
}

}  // namespace

bool update_progress::tick(std::int64_t total, std::int64_t received) {
  total_ = static_cast<double>(std::max<std::int64_t>(0, total));
  received_ = static_cast<double>(std::max<std::int64_t>(0, received));
  int percent = 0;
  // Truncated, so 299 of 300 bytes is 99; capped before the cast to keep it within int.
  if (total_ > 0) percent = static_cast<int>(std::min(100.0, std::trunc(received_ / total_ * 100.0)));
  const int gained = percent - last_percent_;
  // Going from 40 to 43 percent adds 9 px, keeping the width at three times last_percent_.
  if (gained > 0) bar_width_ = std::min(kFullWidth, bar_width_ + 3 * gained);
  if (percent > last_percent_) last_percent_ = percent;
  return bar_width_ >= kFullWidth;
}

std::wstring update_progress::text_for(double total, double received) {
  std::wostringstream out;
  out << L"当前已下载：" << megabytes(received) << L"M" << L"/" << megabytes(total) << L"M";
  return out.str();
}

std::wstring update_progress::text() const { return text_for(total_, received_); }

}  // namespace pallisk
