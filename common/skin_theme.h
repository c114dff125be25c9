// The theme of the skin widgets (process-context key "skin_theme"): the
// folder that holds the themes and the name of the one in use. Each bus
// environment makes one when it starts (and the platform's again after a
// login); the launcher reads it, the updater fills its own.
//
// A plain record without a lock; its owner replaces it whole instead of
// changing it. Default visibility: it is stored in the process context by
// one library and cast back by another.
#pragma once

#include <string>

#include "common/str_utls.h"

namespace cube_ui {

struct __attribute__((visibility("default"))) skin_theme {
  // The assistant's theme, which the launcher and its browsers show.
  static constexpr const wchar_t* assistant_theme = L"kestin";
  // Icon 128 of the programs, in every theme (tools/theme_gen draws it): the
  // windows' big (32 x 32) and small (16 x 16) icon, relative to the theme.
  static constexpr const wchar_t* icon_128_big = L"icon/icon128_big.png";
  static constexpr const wchar_t* icon_128_small = L"icon/icon128_small.png";

  std::wstring theme_folder;  // the themes folder, normalised, ending with '/'
  std::wstring theme_name;    // "default" for the platform, "kestin" for the assistant

  // The theme's own folder: folder + name + "/", normalised.
  std::wstring theme_dir() const { return orvia::normalize_path(theme_folder + theme_name + L"/"); }
  // A file of the theme: folder + name + "/" + `relative`, normalised.
  std::wstring theme_file(const std::wstring& relative) const {
    return orvia::normalize_path(theme_folder + theme_name + L"/" + relative);
  }
};

}  // namespace cube_ui
