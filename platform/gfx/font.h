// Fonts by the names the design gives ("新宋体", "Arial", "MS Sans Serif",
// "MS Shell Dlg") mapped to fonts installed here. Chinese text renders with
// WenQuanYi Micro Hei (Debian fonts-wqy-microhei); Latin faces with DejaVu.
// Thread-safe: the alias table is constant.
#pragma once

#include <string>

namespace platform::gfx {

// The installed family that stands for a designed face name; a name the
// table does not know is returned unchanged (fontconfig then picks the
// nearest font, and falls back per character for what it lacks).
std::string font_family_for(const std::wstring& designed_face);

struct font {
  std::wstring face = L"新宋体";  // designed face name
  int height_px = 12;              // cell height in pixels, as CreateFont's height
  int weight = 400;                // 400 regular, 700 bold
  // A point size as the design gives it for screen text at 96 dots per inch.
  static font points(const std::wstring& face, double size_pt, int weight = 400) {
    return font{face, static_cast<int>(size_pt * 96.0 / 72.0 + 0.5), weight};
  }
};

}  // namespace platform::gfx
