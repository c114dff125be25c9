#include "http/request_bounds.h"

#include <cstdlib>
#include <string>

#include "platform/context/xlogger.h"
#include "platform/settings.h"

namespace http {

namespace {

std::chrono::milliseconds bound_setting(const char* name, std::chrono::milliseconds designed) {
  const std::string text = platform::setting(name);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || value <= 0) {
    XLOG_ERR(log_ins(log_def::main_log)) << "bad setting " << name << ": " << text;
    return designed;
  }
  return std::chrono::milliseconds(value);
}

}  // namespace

request_bounds request_bounds::from_settings() {
  const request_bounds designed;
  request_bounds bounds;
  bounds.head = bound_setting("proxy_head_timeout_ms", designed.head);
  bounds.body_idle = bound_setting("proxy_body_idle_ms", designed.body_idle);
  return bounds;
}

}  // namespace http
