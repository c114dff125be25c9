/*
 * Builds a new skin_theme on each call, with its folder taken from an environment variable or,
 * when that is unset or empty, from the program's own location.
 */
#include "ui/updater_theme.h"

#include <cstdlib>

#include "common/str_utls.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace cube_ui {

boost::shared_ptr<skin_theme> get_theme_path() {
  std::wstring home;
  const char* space = std::getenv("VELMORA_SPACE");
  std::wstring value = space ? platform::utf8_to_wide(space) : std::wstring();
  if (value.size() > 1024) value.resize(1024);
  if (value.empty()) {
    home = platform::utf8_to_wide(platform::folder_of(platform::own_program_path()));
  } else {
    home = value + L"\\brenmar";
    for (size_t at = home.find(L"\\\\"); at != std::wstring::npos; at = home.find(L"\\\\")) home.erase(at, 1);
  }
  boost::shared_ptr<skin_theme> theme(new skin_theme);
  theme->theme_folder = orvia::normalize_path(home + L"/resources/themes\\");
  theme->theme_name = L"default";
  return theme;
}

}  // namespace cube_ui
