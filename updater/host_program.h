// The host program the updater replaces: the file "Velmora.exe" (its Linux
// name) beside the updater. It is stopped before the download, asked first
// and killed only when it does not close, and started again when the update
// is given up after it was stopped.
// Not thread-safe: the GUI thread owns it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace pallisk {

class host_program {
 public:
  // How long a host is given to close before it is killed.
  static constexpr int kGraceMs = 5000;

  // The host beside the program at `updater_path` (UTF-8, absolute).
  explicit host_program(const std::string& updater_path);

  const std::string& path() const { return path_; }

  // Ends every running copy of the host of this user (same file). Returns
  // how many were running; each one's end is logged by the caller from
  // `ended_how()` ("closed", "killed", "gone").
  int stop();
  const std::vector<std::string>& ended_how() const { return ended_how_; }
  bool stopped_any() const { return !ended_how_.empty(); }

  // Starts the host again, detached, by its full path; false when it could
  // not be started.
  bool restart();

 private:
  std::string path_;
  std::vector<std::string> ended_how_;
};

}  // namespace pallisk
