/*
 * Offers each chunk to the launcher's stderr once, counts the bytes it refuses, and logs that
 * count from time to time.
 */
#include "launcher/stderr_relay.h"

#include <unistd.h>

#include "platform/context/xlogger.h"

namespace kestin {

stderr_relay::stderr_relay() : out_(STDERR_FILENO), last_report_(std::chrono::steady_clock::now()) {}

void stderr_relay::pass_on(std::string_view bytes) {
  std::size_t dropped = 0;
  if (skipping_line_) {
    const std::size_t end = bytes.find('\n');
    // The newline goes too: while skipping, "ab\ncd" loses 3 bytes and "cd" is still offered.
    // Without a newline the whole chunk goes and skipping stays on.
    const std::size_t skipped = end == std::string_view::npos ? bytes.size() : end + 1;
    dropped += skipped;
    bytes.remove_prefix(skipped);
    skipping_line_ = end == std::string_view::npos;
  }
  if (!bytes.empty()) {
    const std::size_t taken = out_.write_now(bytes);
    if (taken < bytes.size()) {
      dropped += bytes.size() - taken;
      // If the lost tail ended in a newline, the next chunk starts a new line and must not be
      // skipped.
      skipping_line_ = bytes.back() != '\n';
    }
  }
  if (dropped == 0) return;
  dropped_total_ += dropped;
  unreported_ += dropped;
  if (std::chrono::steady_clock::now() - last_report_ >= std::chrono::seconds(dropped_report_period_s)) {
    report_dropped();
  }
}

void stderr_relay::report_dropped() {
  last_report_ = std::chrono::steady_clock::now();
  if (unreported_ == 0) return;
  XLOG_INFO(log_ins(log_def::main_log))
      << static_cast<unsigned long long>(unreported_)
      << L" bytes of browser stderr dropped: the launcher's stderr took no more (its reader is slow or gone)";
  unreported_ = 0;
}

}  // namespace kestin
