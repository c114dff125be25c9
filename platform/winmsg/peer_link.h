// The calling thread's connections to other processes' endpoints: one per
// process, opened on first use and kept for the thread's life, so that a
// thread's messages to one window arrive in the order it sent them.
//
// Thread-safe: each thread has its own links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/winmsg/window_types.h"

namespace platform {

// Connects to the endpoint of process `pid` and checks that it runs as this
// user. -1 with errno set when it cannot (ENOENT: no such endpoint; EPERM:
// another user).
int connect_endpoint(const std::string& folder, std::uint32_t pid);

// Writes a post frame to the window's process. False with errno set when it
// cannot be delivered.
bool post_remote(const std::string& folder, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Sends and waits for the answer (see send_message). `copy` carries the
// bytes of a WM_COPYDATA. nullopt with errno set when the window does not
// exist (ENOENT) or its process ends first (ECONNRESET), or, with a
// `timeout_ms` of 0 or more, when no answer came in that time (ETIMEDOUT;
// the link is closed, so a late answer is never taken for another).
std::optional<LRESULT> send_remote(const std::string& folder, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   const COPYDATASTRUCT* copy, int timeout_ms = -1);

}  // namespace platform
