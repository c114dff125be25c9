// Unpredictable texts from the kernel's random source, for keys a process
// hands out and checks later (the keys that tie a page's command calls and
// their answers to one document).
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// `bytes` random bytes (getrandom) as lower-case hex: 2 * `bytes`
// characters. Throws std::system_error when the kernel gives none.
std::string random_token(std::size_t bytes = 16);

}  // namespace platform
