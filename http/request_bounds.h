// How long a client may take over its request: the whole head must have
// come within `head`, and a body may pause at most `body_idle` between its
// bytes (an upload that keeps moving is never cut, however long it runs).
// A connection that breaks either bound is closed with timeout of
// http_error.
#pragma once

#include <chrono>

namespace http {

struct request_bounds {
  std::chrono::milliseconds head{60000};
  std::chrono::milliseconds body_idle{60000};

  // The bounds of the settings "proxy_head_timeout_ms" and
  // "proxy_body_idle_ms" (whole milliseconds); a value that is not a
  // positive number is logged and the designed bound kept.
  static request_bounds from_settings();
};

}  // namespace http
