// Reading decimal numbers out of text the way the C library's atoi and
// sscanf("%d...") read them, but without their undefined behaviour on
// overflow: a number beyond the int range is clamped to it.
// Thread-safe: no state.
#pragma once

#include <string_view>

namespace orvia {

// Skips white space, reads an optional sign and the decimal digits that
// follow, clamped to [INT_MIN, INT_MAX]. Advances `pos` past what it read and
// answers true when at least one digit was read; otherwise leaves `pos` and
// `value` alone and answers false.
bool read_int(std::string_view text, std::size_t& pos, int& value);

// Reads up to `count` numbers as sscanf does with a format of "%d" fields
// joined by the characters of `separators` (separators[i] stands between
// field i and i+1; a space matches any run of white space, any other
// character itself). Stops at the first field or separator that does not
// match; fields not read keep their value. Returns how many were read.
int scan_ints(std::string_view text, std::string_view separators, int* values, int count);

}  // namespace orvia
