// Facts about the running process and its user.
// Thread-safe: no state.
#pragma once

#include <string>

namespace platform {

// The login name of the user the process runs as ($USER when the password
// database has no entry for the uid).
std::wstring user_name();

// The kernel's id of the calling thread (what a debugger shows).
unsigned long thread_id();

// The process id.
unsigned long process_id();

// How many descriptors the process may have open (the soft
// RLIMIT_NOFILE); the largest unsigned long when unlimited or unknown.
unsigned long open_file_limit();

// "The last system error" of the design: errno, which must be read right
// after the failed call, before anything else can change it. Check helpers
// call this first thing when a check fails.
inline unsigned long last_error() noexcept;

}  // namespace platform

#include <cerrno>

inline unsigned long platform::last_error() noexcept { return static_cast<unsigned long>(errno); }
