// Rectangles, points and colours as the drawing and window layers use them.
// Colours keep the designed layout 0x00BBGGRR, so the designed values
// (rgb(0x0C, 0x53, 0xA2), the key colour 0xFF00FF) are written as designed.
#pragma once

#include <cstdint>

namespace platform::gfx {

// 0x00BBGGRR, as the designed code spells colours.
using colour = std::uint32_t;

constexpr colour rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned red_of(colour c) { return c & 0xFF; }
constexpr unsigned green_of(colour c) { return (c >> 8) & 0xFF; }
constexpr unsigned blue_of(colour c) { return (c >> 16) & 0xFF; }

// The key colour the skins cut out: magenta.
constexpr colour magenta = rgb(0xFF, 0x00, 0xFF);

struct point {
  int x = 0;
  int y = 0;
};

struct size {
  int width = 0;
  int height = 0;
};

// Edges as the design gives them: right and bottom lie just outside.
struct rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static constexpr rect from_size(int x, int y, int width, int height) {
    return rect{x, y, x + width, y + height};
  }
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
  constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  constexpr rect offset(int dx, int dy) const { return rect{left + dx, top + dy, right + dx, bottom + dy}; }
  friend constexpr bool operator==(const rect& a, const rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  friend constexpr bool operator!=(const rect& a, const rect& b) { return !(a == b); }
};

}  // namespace platform::gfx
