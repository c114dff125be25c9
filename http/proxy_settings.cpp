/*
 * Reads a numeric setting strictly, falling back to the caller's default.
 */
#include "http/proxy_settings.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/context/xlogger.h"
#include "platform/settings.h"

namespace http {

long long positive_setting(const char* name, long long designed) {
  const std::string text = platform::setting(name);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // strtoll would accept leading blanks or a sign, so the first byte must be a digit; *end refuses
  // trailing text such as "10s".
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != 0 || value <= 0 || errno == ERANGE) {
    XLOG_ERR(log_ins(log_def::main_log)) << "bad setting " << name << ": " << text;
    return designed;
  }
  return value;
}

}  // namespace http
