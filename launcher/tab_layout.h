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
// first prefix + ".." whose width reaches the limit, reported with the
// width of the candidate before it (for a first candidate that already
// reaches the limit: its own width, capped at the limit).
fitted_text fit_text(const std::wstring& caption, int limit, const std::function<int(const std::wstring&)>& measure);

}  // namespace kestin
