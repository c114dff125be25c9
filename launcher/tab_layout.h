// The tab strip's arithmetic: how many tabs fit, how wide they are, where
// each tab and its close box lie, and how a caption is shortened to its
// space. No window needed; the main window draws from these.
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

namespace kestin {

namespace gfx = platform::gfx;

// Whether one more tab fits a window `window_width` wide that holds
// `tab_count` tabs: (W + 24 n - 149) / (n + 1), in unsigned arithmetic and
// then read as signed, above 100.
bool tab_fits(int window_width, std::size_t tab_count);

// The width of each of `tab_count` (at least 1) tabs: (W + 24 n - 149) / n,
// unsigned; 157 when above 156; 100 when 100 or less.
int tab_width(int window_width, std::size_t tab_count);

struct tab_place {
  gfx::rect tab;
  gfx::rect close_box;
};

// The tabs from x = 3, top 8, height 25, each `tab_width` wide and
// overlapping the next by 24 pixels; the close box (`close_size` the full
// size of "close_tab.png") 15 pixels in from the tab's right edge, at y 13.
std::vector<tab_place> layout_tabs(int window_width, std::size_t tab_count, gfx::size close_size);

struct fitted_text {
  std::wstring text;
  int width = 0;  // the width used for centring
};

// Shortens `caption` to `limit` pixels: unchanged when it fits; else the
// longest prefix + ".." that stays below the limit (the candidate before
// the first one whose width reaches it), with its width. When already the
// first candidate (one character and "..") reaches the limit, that
// candidate, its width capped at the limit (the drawing clips it).
fitted_text fit_text(const std::wstring& caption, int limit, const std::function<int(const std::wstring&)>& measure);

// Where a tab's caption may lie, left to right in client coordinates: after
// the tab's left end (`left_end` pixels; and the logo, `logo` pixels, on
// the selected tab) up to its right end (`right_end` pixels), and, on a
// tab with a close box, no further than `close_gap` pixels before the box,
// so that a caption never runs under the close glyph.
struct caption_room {
  int left = 0;
  int right = 0;
  int width() const { return right > left ? right - left : 0; }
};
constexpr int close_gap = 2;
caption_room caption_space(const tab_place& place, int left_end, int right_end, int logo, bool selected,
                           bool closable);

}  // namespace kestin
