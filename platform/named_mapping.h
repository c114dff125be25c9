// A named file mapping shared between the processes of one user: a few
// bytes that one process publishes under a name and others read while it
// lives. It is a file in the runtime folder (mode 0600) that its creator
// holds an flock(2) on for its lifetime; the kernel drops the lock when the
// creator dies, so a file left behind without a holder is stale and counts
// as absent, as a system mapping is gone with its last handle.
//
// The file is written whole under a temporary name, locked, then renamed
// into place, so a reader that finds a held file always reads all of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Not thread-safe; one object per creator. Not copyable.
class named_mapping {
 public:
  // Publishes `bytes` under `name` and holds them until the object goes.
  // When a live mapping of that name exists already, its bytes stay and this
  // object holds it too (the design's ERROR_ALREADY_EXISTS: `existed()`).
  // Characters outside [A-Za-z0-9._-] in the name become '_'. Throws
  // std::system_error when the file cannot be made, runtime_folder_error
  // when the runtime folder is unusable.
  named_mapping(std::wstring_view name, const std::string& bytes);
  // Lets go of the mapping; the last holder removes the file.
  ~named_mapping();
  named_mapping(const named_mapping&) = delete;
  named_mapping& operator=(const named_mapping&) = delete;

  bool existed() const { return existed_; }

  // The bytes of the live mapping `name` (at most `max_bytes`); nothing when
  // there is none or its file is stale (no holder). Never throws for a
  // missing or unreadable file.
  static std::optional<std::string> read_existing(std::wstring_view name, std::size_t max_bytes);
  // The file of `name`.
  static std::string file_for(std::wstring_view name);

 private:
  std::string path_;
  int fd_ = -1;
  bool existed_ = false;
};

}  // namespace platform
