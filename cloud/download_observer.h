// Progress counters that the creator of an accessor may hand in; the
// accessor never owns them. The transferring thread writes them while a
// progress display on another thread reads them: both are atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvia {

struct __attribute__((visibility("default"))) download_observer {
  // The length announced by the reply's "Content-Length" header line; a GET
  // writes it when the header arrives. 64 bits: installers may pass 2 GiB.
  std::atomic<std::int64_t> _total_size{0};
  // Running count of body bytes received by GETs; never reset by the accessor.
  std::atomic<std::int64_t> received{0};
  // Set by the owner (any thread) to stop a running GET: the transfer ends
  // within about a second, failed (libcurl's CURLE_ABORTED_BY_CALLBACK or
  // CURLE_WRITE_ERROR), even while the server sends nothing.
  std::atomic<bool> cancelled{false};

  // Adds `count` to received and returns `count`.
  std::int64_t add_received(std::int64_t count) {
    received.fetch_add(count, std::memory_order_relaxed);
    return count;
  }
};

}  // namespace orvia
