// Pictures, drawing, key-colour regions and fonts, without a display.
#include <gtest/gtest.h>

#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"
#include "tests/support/child_process.h"

namespace gfx = platform::gfx;

namespace {

TEST(image, missing_or_unreadable_file_is_an_empty_image) {
  test_support::temp_folder folder;
  const std::string junk = folder.path() + "/junk.bmp";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  // A missing file and one that can't be decoded give the same result, an empty image of size 0 by
  // 0, so callers need only test empty().
  for (const std::string& path : {folder.path() + "/missing.bmp", junk}) {
    const gfx::image im = gfx::image::load(path);
    EXPECT_TRUE(im.empty()) << path;
    EXPECT_EQ(im.width(), 0);
    EXPECT_EQ(im.height(), 0);
  }
}

TEST(image, picture_declaring_a_huge_size_is_refused_before_decoding) {
  test_support::temp_folder folder;
  const std::string wide = folder.path() + "/wide.png";
  const std::string fits = folder.path() + "/fits.png";
  // One pixel over the limit but only one row high, so the side length decides and not the amount
  // of data. The file at exactly kMaxSide must load, which makes the limit inclusive.
  ASSERT_TRUE(gfx::image::blank(gfx::image::kMaxSide + 1, 1, gfx::rgb(1, 2, 3)).write_png(wide));
  ASSERT_TRUE(gfx::image::blank(gfx::image::kMaxSide, 1, gfx::rgb(1, 2, 3)).write_png(fits));
  EXPECT_TRUE(gfx::image::load(wide).empty());
  EXPECT_EQ(gfx::image::load(fits).width(), gfx::image::kMaxSide);
}

TEST(image, bmp_png_and_jpg_round_trip_through_files) {
  test_support::temp_folder folder;
  gfx::image im = gfx::image::blank(7, 5, gfx::rgb(10, 200, 30));
  im.set_pixel(0, 0, gfx::magenta);
  const struct {
    const char* name;
    const char* type;
    // Whether pixels come back unchanged; JPEG is lossy, so its row is compared with a tolerance.
    bool exact;
  } formats[] = {{"a.BMP", "bmp", true}, {"a.png", "png", true}, {"a.JPG", "jpeg", false}};
  for (const auto& format : formats) {
    const std::string path = folder.path() + "/" + format.name;
    ASSERT_TRUE(im.save(path, format.type)) << format.name;
    // Backslashes of designed sub-paths are folded by the loader.
    std::string designed = path;
    // Only the last separator becomes a backslash, as in "folder\a.BMP"; the loader must still
    // find the file.
    designed.replace(designed.rfind('/'), 1, "\\");
    const gfx::image back = gfx::image::load(designed);
    ASSERT_EQ(back.width(), 7) << format.name;
    ASSERT_EQ(back.height(), 5) << format.name;
    if (format.exact) {
      EXPECT_EQ(back.pixel(0, 0), gfx::magenta) << format.name;
      EXPECT_EQ(back.pixel(3, 3), gfx::rgb(10, 200, 30)) << format.name;
    } else {
      // The whole 7 x 5 picture fits in one 8 x 8 JPEG block, so the magenta corner can tint other
      // pixels too; green is therefore allowed to be 12 off.
      EXPECT_NEAR(static_cast<int>(gfx::green_of(back.pixel(5, 3))), 200, 12) << format.name;
    }
  }
}

TEST(region, from_key_colour_cases) {
  // The key pixels of a small picture with the number of rectangles and the area expected for what
  // remains.
  struct cut {
    const char* name;
    int width, height;
    std::vector<gfx::point> keyed;  // pixels in key colour, the rest not
    size_t rects;
    long long area;
  };
  // Runs are cut row by row and not merged downwards: 4 x 3 without key pixels gives 3 rectangles
  // of area 4, 12 in all. With a hole at x = 2, a row of 5 leaves 0-1 and 3-4, so 2 rectangles and
  // area 4.
  const cut cases[] = {
      {"all key colour is empty", 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, 0, 0},
      {"no key colour is one rectangle per row", 4, 3, {}, 3, 12},
      {"a hole splits its row", 5, 1, {{2, 0}}, 2, 4},
      {"runs reaching the row's end count", 3, 1, {{0, 0}}, 1, 2},
      {"empty picture", 0, 0, {}, 0, 0},
  };
  for (const cut& c : cases) {
    gfx::image im = gfx::image::blank(c.width, c.height, gfx::rgb(1, 2, 3));
    for (const gfx::point& p : c.keyed) im.set_pixel(p.x, p.y, gfx::magenta);
    const gfx::region r = gfx::region::from_key_colour(im, gfx::magenta);
    EXPECT_EQ(r.rects().size(), c.rects) << c.name;
    EXPECT_EQ(r.area(), c.area) << c.name;
    // Count and area could match with the rectangles in the wrong place, so the key pixels are
    // also checked to lie outside.
    for (const gfx::point& p : c.keyed) EXPECT_FALSE(r.contains(p.x, p.y)) << c.name;
  }
}

TEST(canvas, keyed_copy_leaves_key_pixels_of_the_target_alone) {
  gfx::image source = gfx::image::blank(4, 1, gfx::rgb(0, 0, 255));
  source.set_pixel(1, 0, gfx::magenta);
  gfx::image target = gfx::image::blank(6, 1, gfx::rgb(9, 9, 9));
  {
    gfx::canvas c(target);
    // Source columns 0 to 3 land on target columns 1 to 4. Source column 1 holds the key colour,
    // so target column 2 keeps its grey, as do columns 0 and 5 outside the copy.
    c.blit_keyed(source, 1, 0, gfx::rect{0, 0, 4, 1}, gfx::magenta);
  }
  EXPECT_EQ(target.pixel(0, 0), gfx::rgb(9, 9, 9));
  EXPECT_EQ(target.pixel(1, 0), gfx::rgb(0, 0, 255));
  EXPECT_EQ(target.pixel(2, 0), gfx::rgb(9, 9, 9));
  EXPECT_EQ(target.pixel(3, 0), gfx::rgb(0, 0, 255));
  EXPECT_EQ(target.pixel(5, 0), gfx::rgb(9, 9, 9));
}

TEST(canvas, blit_source_part_stretch_and_alpha) {
  gfx::image source = gfx::image::blank(2, 1, gfx::rgb(255, 0, 0));
  source.set_pixel(1, 0, gfx::rgb(0, 255, 0));
  gfx::image target = gfx::image::blank(8, 4, gfx::rgb(0, 0, 0));
  {
    gfx::canvas c(target);
    // The source rectangle is left, top, right, bottom, so this takes column 1 alone, the green
    // pixel, and changes one target pixel.
    c.blit(source, 0, 0, gfx::rect{1, 0, 2, 1});
    // Two source pixels spread over 4 x 2, so the left corner must be red and the far corner (5,
    // 2) green.
    c.stretch(source, gfx::rect{2, 1, 6, 3});
    // White at 128 of 255 over black comes to about 128; the check allows 2 for rounding.
    c.draw_alpha(gfx::image::blank(1, 1, gfx::rgb(255, 255, 255)), 7, 3, 128);
  }
  EXPECT_EQ(target.pixel(0, 0), gfx::rgb(0, 255, 0));
  EXPECT_EQ(target.pixel(1, 0), gfx::rgb(0, 0, 0));
  EXPECT_EQ(target.pixel(2, 1), gfx::rgb(255, 0, 0));
  EXPECT_EQ(target.pixel(5, 2), gfx::rgb(0, 255, 0));
  EXPECT_NEAR(static_cast<int>(gfx::red_of(target.pixel(7, 3))), 128, 2);
}

TEST(fonts, designed_faces_map_to_installed_fonts_with_chinese_glyphs) {
  // The expected families are those of the machine the tests run on; a face without a mapping
  // keeps its own name.
  EXPECT_EQ(gfx::font_family_for(L"新宋体"), "WenQuanYi Micro Hei");
  EXPECT_EQ(gfx::font_family_for(L"arial"), "DejaVu Sans");
  EXPECT_EQ(gfx::font_family_for(L"MS Shell Dlg"), "DejaVu Sans");
  EXPECT_EQ(gfx::font_family_for(L"Other Face"), "Other Face");
  const gfx::font song = gfx::font::points(L"新宋体", 9);
  // 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels.
  EXPECT_EQ(song.height_px, 12);
  EXPECT_EQ(gfx::canvas::missing_glyphs(L"为了流畅的使用，您最多同时打开九个窗口。", song), 0);
  const gfx::size one = gfx::canvas::measure_text(L"账户", song);
  const gfx::size two = gfx::canvas::measure_text(L"账户管理", song);
  EXPECT_GT(one.width, 0);
  // Chinese glyphs share one advance width, so four characters measure twice as much as two, give
  // or take rounding.
  EXPECT_NEAR(two.width, 2 * one.width, 2);
}

TEST(canvas, chinese_text_draws_ink_inside_its_box_only) {
  gfx::image target = gfx::image::blank(120, 40, gfx::rgb(255, 255, 255));
  {
    gfx::canvas c(target);
    c.draw_text(L"清理完毕", gfx::rect{10, 10, 110, 30}, gfx::font{L"新宋体", 14}, gfx::rgb(0, 0, 0),
                gfx::text_single_line | gfx::text_vcenter);
  }
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      // Black text on white: pixels darker than half count as ink, and the faint edges of
      // smoothing do not.
      const bool ink = gfx::red_of(target.pixel(x, y)) < 128;
      const bool in_box = x >= 10 && x < 110 && y >= 10 && y < 30;
      (in_box ? inside : outside) += ink;
    }
  }
  EXPECT_GT(inside, 60);
  EXPECT_EQ(outside, 0);
}

TEST(canvas, wrapped_text_longer_than_its_box_shows_its_start_with_end_ellipsis) {
  // A first line of light strokes ("一"), then thousands of heavy ones
  // ("田"): centred whole, the box would show the middle, all "田".
  const gfx::font song{L"新宋体", 12};
  const int line = gfx::canvas::measure_text(L"田", song).height;
  // 156 is the box's width, 166 - 10, so this is how many full-width characters fit on a line.
  const int per_line = 156 / gfx::canvas::measure_text(L"田", song).width;
  ASSERT_GT(per_line, 2);
  // One light character fewer than a full line, so the first line holds at most one heavy
  // character and the second is all heavy.
  const std::wstring text = std::wstring(static_cast<std::size_t>(per_line - 1), L'一') + std::wstring(3000, L'田');
  gfx::image target = gfx::image::blank(200, 120, gfx::rgb(255, 255, 255));
  const gfx::rect box{10, 10, 166, 107};
  {
    gfx::canvas c(target);
    // Without text_single_line the text wraps, and the 3000 heavy characters need far more height
    // than the 97 pixels of the box.
    c.draw_text(text, box, song, gfx::rgb(0, 0, 0), gfx::text_left | gfx::text_vcenter | gfx::text_end_ellipsis);
  }
  // Counts dark pixels from row top up to but not including bottom, over the full width of the
  // picture.
  const auto ink_between = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 200; ++x) n += gfx::red_of(target.pixel(x, y)) < 128;
    }
    return n;
  };
  // The first line must have less than half the ink of the second. If the middle of the text were
  // shown, both lines would be heavy and about equal, and this would fail.
  EXPECT_LT(2 * ink_between(box.top, box.top + line), ink_between(box.top + line, box.top + 2 * line));
  // Nothing may spill above or below the box, although most of the text does not fit.
  EXPECT_EQ(ink_between(0, box.top) + ink_between(box.bottom, 120), 0);
}

}  // namespace
