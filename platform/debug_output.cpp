/*
 * Sends text to standard error while an environment switch is on, checking the switch before
 * anything is written.
 */
#include "platform/debug_output.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool debug_output_enabled() {
  const char* value = std::getenv("VELMORA_DEBUG_OUTPUT");
  return value && std::strcmp(value, "1") == 0;
}

void debug_output(std::string_view utf8) {
  if (!debug_output_enabled()) return;
  size_t written = 0;
  // write may take only part of the text, so each round continues from the first unsent byte.
  while (written < utf8.size()) {
    const ssize_t n = ::write(STDERR_FILENO, utf8.data() + written, utf8.size() - written);
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace platform
