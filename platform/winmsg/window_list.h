// The list of a process's live windows, kept beside its endpoint socket in
// the runtime folder so that other processes of the user can find a window
// by title and tell whether a window still exists. The file format is in
// doc/window_messages.md.
//
// The files of one process: "<pid>.sock" (its endpoint), "<pid>.windows"
// (this list, rewritten whole on each change) and "<pid>.lock" (held with
// flock while the endpoint lives, so a list whose lock is free belongs to a
// process that is gone, whatever became of its pid).
//
// Thread-safe: no state; the owner serialises its own writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winmsg/window_types.h"

namespace platform {

struct listed_window {
  std::uint32_t local_id = 0;
  HWND parent = 0;
  std::string title;  // UTF-8
};

// The folder of the endpoints: the runtime folder + "/windows", created 0700.
// Throws runtime_folder_error as runtime_folder() does.
std::string windows_folder();

// The files of process `pid` in `folder`.
std::string endpoint_socket_path(const std::string& folder, std::uint32_t pid);
std::string window_list_path(const std::string& folder, std::uint32_t pid);
std::string endpoint_lock_path(const std::string& folder, std::uint32_t pid);

// The list's text, and its reader. The reader takes the lines it
// understands and skips the others; nullopt when the text is not a list.
std::string format_window_list(const std::vector<listed_window>& windows);
std::optional<std::vector<listed_window>> parse_window_list(std::string_view text);

// Writes the list of process `pid` whole (a temporary file renamed over the
// old one, mode 0600). False on failure, errno set.
bool write_window_list(const std::string& folder, std::uint32_t pid, const std::vector<listed_window>& windows);

// True while process `pid` holds its endpoint lock.
bool endpoint_alive(const std::string& folder, std::uint32_t pid);

// The windows a live process lists; empty when it is gone or lists none.
std::vector<listed_window> read_live_window_list(const std::string& folder, std::uint32_t pid);

// The first live top-level window titled `title_utf8` (lowest process id
// first, then creation order); 0 when none.
HWND find_listed_window(const std::string& folder, std::string_view title_utf8);

// Removes the files of endpoints whose process is gone. Each is removed
// while holding its lock, so a new owner of the pid is never disturbed.
void sweep_dead_endpoints(const std::string& folder);

}  // namespace platform
