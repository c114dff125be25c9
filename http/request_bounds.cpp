/*
 * Reads both time bounds from the settings, taking the fallbacks from a default-constructed
 * request_bounds so that they are written down in one place.
 */
#include "http/request_bounds.h"

#include "http/proxy_settings.h"

namespace http {

request_bounds request_bounds::from_settings() {
  const request_bounds designed;
  request_bounds bounds;
  bounds.head = std::chrono::milliseconds(positive_setting("proxy_head_timeout_ms", designed.head.count()));
  bounds.body_idle = std::chrono::milliseconds(positive_setting("proxy_body_idle_ms", designed.body_idle.count()));
  return bounds;
}

}  // namespace http
