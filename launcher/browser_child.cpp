#include "launcher/browser_child.h"

#include <cerrno>

#include "launcher/launcher_defs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kestin {

namespace {
// How long a child asked to end (SIGTERM) has before it is killed.
constexpr int kill_grace_ms = 200;
}  // namespace

std::string browser_program_path(const std::string& folder) {
  return folder + "/" + platform::wide_to_utf8(platform::program_file_name(browser_program));
}

bool browser_child::start(const std::string& folder, const std::wstring& account_text) {
  process_.reset();
  const std::string program = browser_program_path(folder);
  const platform::spawn_result spawned = platform::spawn_detached(program, {platform::wide_to_utf8(account_text)});
  if (!spawned.started) {
    errno = spawned.start_error;
    return false;
  }
  // The program has been exec'd when spawn_detached returns; a child that
  // is already gone again has nothing to claim or to end.
  process_ = platform::process_handle::open(spawned.pid, program);
  return true;
}

bool browser_child::terminate() { return process_ && process_->end_politely(kill_grace_ms); }

}  // namespace kestin
