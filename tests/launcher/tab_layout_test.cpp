// The tab strip's arithmetic.
#include "launcher/tab_layout.h"

#include <gtest/gtest.h>

using namespace kestin;

namespace {

TEST(tab_layout, capacity_at_width_954_takes_the_tenth_tab_and_refuses_the_eleventh) {
  // (954 + 24 n - 149) / (n + 1) > 100 for n tabs already open.
  for (std::size_t n = 0; n <= 9; ++n) EXPECT_TRUE(tab_fits(954, n)) << n << " tabs open";
  EXPECT_FALSE(tab_fits(954, 10));
  EXPECT_FALSE(tab_fits(954, 11));
  // A narrow window: the unsigned division reads a negative total as huge,
  // which then counts as negative again and refuses.
  EXPECT_FALSE(tab_fits(100, 0));
}

TEST(tab_layout, width_table_at_954) {
  const struct {
    std::size_t tabs;
    int width;
  } table[] = {{1, 157}, {2, 157}, {5, 157}, {6, 157}, {7, 139}, {8, 124}, {9, 113}, {10, 104}, {11, 100}, {20, 100}};
  for (const auto& row : table) EXPECT_EQ(tab_width(954, row.tabs), row.width) << row.tabs << " tabs";
}

TEST(tab_layout, tabs_overlap_by_24_and_close_boxes_sit_15_from_the_right_edge) {
  const auto places = layout_tabs(954, 3, gfx::size{12, 12});
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].tab, (gfx::rect{3, 8, 160, 33}));
  EXPECT_EQ(places[1].tab, (gfx::rect{136, 8, 293, 33}));
  EXPECT_EQ(places[2].tab, (gfx::rect{269, 8, 426, 33}));
  EXPECT_EQ(places[1].close_box, (gfx::rect{266, 13, 278, 25}));
  EXPECT_TRUE(layout_tabs(954, 0, gfx::size{12, 12}).empty());
}

// Every character 10 pixels wide, "." 3.
int measure(const std::wstring& s) {
  int w = 0;
  for (wchar_t c : s) w += c == L'.' ? 3 : 10;
  return w;
}

TEST(tab_layout, caption_is_cut_to_the_first_prefix_whose_width_reaches_the_space) {
  const struct {
    const wchar_t* caption;
    int limit;
    const wchar_t* text;
    int width;
  } table[] = {
      {L"abc", 30, L"abc", 30},          // fits
      {L"abcdefgh", 45, L"abcd..", 36},  // "abcd.." 46 reaches 45; "abc.." 36 is the width used
      {L"abcdefgh", 16, L"a..", 16},     // the first candidate already reaches it
      {L"ab", 19, L"ab..", 16},          // "a.." 16 below; "ab.." 26 reaches
  };
  for (const auto& row : table) {
    const fitted_text fitted = fit_text(row.caption, row.limit, measure);
    EXPECT_EQ(fitted.text, row.text) << row.limit;
    EXPECT_EQ(fitted.width, row.width) << row.limit;
  }
}

}  // namespace
