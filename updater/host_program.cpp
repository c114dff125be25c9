/*
 * Finds the running copies of the host by file path, ends them one after another and can start a
 * single copy again.
 */
#include "updater/host_program.h"

#include "common/updater_names.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace pallisk {

host_program::host_program(const std::string& updater_path)
    : path_(platform::folder_of(updater_path) + "/" +
            platform::wide_to_utf8(platform::program_file_name(orvia::kHostProgramName))) {}

int host_program::stop() {
  int count = 0;
  for (long pid : platform::processes_of_program(path_)) {
    // A process may have ended since it was listed; when open gives nothing, it is neither counted
    // nor recorded.
    std::optional<platform::process_handle> host = platform::process_handle::open(pid, path_);
    if (!host) continue;
    ++count;
    host->end_politely(kGraceMs);
    // This list grows across calls, while count covers the current call alone.
    ended_how_.push_back(host->how_it_ended());
  }
  return count;
}

bool host_program::restart() { return platform::spawn_detached(path_, {}).started; }

}  // namespace pallisk
