/*
 * Works out tab geometry from plain numbers. share() is the common division behind tab_fits() and
 * tab_width(), layout_tabs() places tabs of that width, and caption_space() takes one such place
 * and gives the room for its caption. fit_text() shortens a caption to a pixel limit through the
 * caller's measuring function.
 */
#include "launcher/tab_layout.h"

#include <algorithm>

namespace kestin {

namespace {
// (W + 24 n - 149) / d in the designed unsigned arithmetic.
unsigned share(int window_width, std::size_t tab_count, std::size_t divisor) {
  const unsigned total = static_cast<unsigned>(window_width) + 24u * static_cast<unsigned>(tab_count) - 149u;
  return total / static_cast<unsigned>(divisor);
}
}  // namespace

bool tab_fits(int window_width, std::size_t tab_count) {
  // Divides by one tab more than there are: at width 800, 7 tabs give 819 / 8 = 102, so an eighth
  // fits; 8 tabs give 843 / 9 = 93, so a ninth does not.
  return static_cast<int>(share(window_width, tab_count, tab_count + 1)) > 100;
}

int tab_width(int window_width, std::size_t tab_count) {
  if (tab_count == 0) return 0;
  int width = static_cast<int>(share(window_width, tab_count, tab_count));
  // At width 800, 4 tabs give 747 / 4 = 186, cut to 157, while 5 tabs give 771 / 5 = 154, kept.
  if (width > 156) width = 157;
  if (width <= 100) width = 100;
  return width;
}

std::vector<tab_place> layout_tabs(int window_width, std::size_t tab_count, gfx::size close_size) {
  std::vector<tab_place> places;
  if (tab_count == 0) return places;
  const int width = tab_width(window_width, tab_count);
  int x = 3;
  for (std::size_t i = 0; i < tab_count; ++i) {
    tab_place p;
    p.tab = gfx::rect{x, 8, x + width, 33};
    const int left = x + width - close_size.width - 15;
    p.close_box = gfx::rect{left, 13, left + close_size.width, 13 + close_size.height};
    places.push_back(p);
    x += width - 24;
  }
  return places;
}

fitted_text fit_text(const std::wstring& caption, int limit, const std::function<int(const std::wstring&)>& measure) {
  const int whole = measure(caption);
  if (whole <= limit) return fitted_text{caption, whole};
  fitted_text result;
  bool have_candidate = false;
  for (std::size_t i = 1; i <= caption.size(); ++i) {
    const std::wstring candidate = caption.substr(0, i) + L"..";
    const int width = measure(candidate);
    // A candidate exactly as wide as the limit is refused, though a whole caption of that width is
    // kept. With limit 50 and candidates 20, 30, 40 and 50 wide, the third is returned.
    if (width >= limit) {
      if (!have_candidate) return fitted_text{candidate, std::min(width, limit)};
      return result;
    }
    result = fitted_text{candidate, width};
    have_candidate = true;
  }
  // Every prefix with ".." stayed below the limit (the caption itself did
  // not): the longest of them.
  return result;
}

caption_room caption_space(const tab_place& place, int left_end, int right_end, int logo, bool selected,
                           bool closable) {
  caption_room room;
  room.left = place.tab.left + left_end + (selected ? logo : 0);
  room.right = place.tab.right - right_end;
  if (closable) room.right = std::min(room.right, place.close_box.left - close_gap);
  return room;
}

}  // namespace kestin
