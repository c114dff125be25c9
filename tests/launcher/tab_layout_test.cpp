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

TEST(tab_layout, caption_cut_by_the_dot_rule_fits_its_space) {
  const struct {
    const wchar_t* caption;
    int limit;
    const wchar_t* text;
    int width;
  } table[] = {
      {L"abc", 30, L"abc", 30},         // fits
      {L"abcdefgh", 45, L"abc..", 36},  // "abcd.." 46 reaches 45: the one before it
      {L"abcdefgh", 46, L"abc..", 36},  // reaching means at least as wide
      {L"abcdefgh", 47, L"abcd..", 46},
      {L"abcdefgh", 16, L"a..", 16},    // the first candidate already reaches it
      {L"abcdefgh", 10, L"a..", 10},    // ... and is clipped to the space
      {L"ab", 19, L"a..", 16},          // "ab.." 26 reaches
  };
  for (const auto& row : table) {
    const fitted_text fitted = fit_text(row.caption, row.limit, measure);
    EXPECT_EQ(fitted.text, row.text) << row.limit;
    EXPECT_EQ(fitted.width, row.width) << row.limit;
    if (fitted.text.size() > 3) {
      EXPECT_LT(measure(fitted.text), row.limit) << row.limit;
    }
  }
}

TEST(tab_layout, caption_of_a_narrow_tab_ends_before_its_close_box) {
  // Ten tabs at 954: 104 pixels each, the close box 12 wide at 15 from the
  // right edge; the ends 6 pixels, the logo 16.
  const auto places = layout_tabs(954, 10, gfx::size{12, 12});
  ASSERT_EQ(places.size(), 10u);
  const tab_place& third = places[2];
  const caption_room closable = caption_space(third, 6, 6, 16, false, true);
  EXPECT_EQ(closable.left, third.tab.left + 6);
  EXPECT_EQ(closable.right, third.close_box.left - close_gap);
  EXPECT_LT(closable.right, third.close_box.left);
  const caption_room selected = caption_space(third, 6, 6, 16, true, true);
  EXPECT_EQ(selected.left, third.tab.left + 6 + 16);
  EXPECT_EQ(selected.right, third.close_box.left - close_gap);
  // The first tab has no close box: its caption may reach the right end.
  const caption_room first = caption_space(places[0], 6, 6, 16, true, false);
  EXPECT_EQ(first.right, places[0].tab.right - 6);
  // A long caption fitted to the room ends before the close box.
  const fitted_text fitted = fit_text(L"一个很长很长的农场账户名称", closable.width(), measure);
  EXPECT_LE(closable.left + measure(fitted.text), third.close_box.left);
}

}  // namespace
