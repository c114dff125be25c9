// The "debugger output" of the design. A line goes to stderr when the
// environment variable VELMORA_DEBUG_OUTPUT is "1" and nowhere otherwise.
// Thread-safe: each call is one write(2).
#pragma once

#include <string_view>

namespace platform {

// True when VELMORA_DEBUG_OUTPUT=1 (read at every call, so tests may switch it).
bool debug_output_enabled();

// Writes the UTF-8 text as it is (no line end is added).
void debug_output(std::string_view utf8);

}  // namespace platform
