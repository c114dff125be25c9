#include "launcher/browser_child.h"

#include <cerrno>

#include "launcher/launcher_defs.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestin {

std::string browser_program_path(const std::string& folder) {
  return folder + "/" + platform::wide_to_utf8(platform::program_file_name(browser_program));
}

bool browser_child::start(const std::string& folder, const std::wstring& account_text) {
  process_ = platform::process_handle();
  const platform::spawn_result started =
      platform::spawn_detached(browser_program_path(folder), {platform::wide_to_utf8(account_text)});
  if (!started.started) {
    errno = started.start_error;
    return false;
  }
  process_ = platform::process_handle(started.pid);
  return true;
}

bool browser_child::terminate() { return process_.terminate(); }

}  // namespace kestin
