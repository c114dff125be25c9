// Skin pictures: which files load, keyed copies and the key-colour outline.
#include <cstdlib>

#include "tests/platform/ui/gui_test.h"
#include "platform/text.h"
#include "ui/cube_bitmap.h"

namespace gfx = platform::gfx;
using cube_ui::cube_bitmap;

namespace {

std::string home() { return std::getenv("HOME"); }

// A 4 x 3 picture: a magenta column at x 1, the rest blue.
gfx::image sample() {
  // Blue is left at x 0, 2 and 3, so a row holds a run of one pixel and a run of two. Over three
  // rows that makes 6 runs and 9 pixels, the numbers the region test expects.
  gfx::image p = gfx::image::blank(4, 3, gfx::rgb(0, 0, 255));
  for (int y = 0; y < 3; ++y) p.set_pixel(1, y, gfx::magenta);
  return p;
}

// The picture is written in the format named by the case, so e.jpeg and f.png hold good pictures
// and are refused for their endings alone.
TEST(cube_bitmap_files, loads_bmp_and_jpg_by_ending_in_any_case_and_nothing_else) {
  struct file_case {
    const char* name;
    const char* format;
    bool loads;
  };
  const file_case cases[] = {
      {"a.bmp", "bmp", true},   {"b.BMP", "bmp", true},    {"c.jpg", "jpeg", true},
      {"d.JPG", "jpeg", true},  {"e.jpeg", "jpeg", false}, {"f.png", "png", false},
      {"g.Bmp", "bmp", true},   {"missing.bmp", nullptr, false},
  };
  for (const file_case& c : cases) {
    const std::string path = home() + "/" + c.name;
    // A null format means the file is not written, which makes missing.bmp the case of a path that
    // leads nowhere.
    if (c.format) {
      ASSERT_TRUE(sample().save(path, c.format)) << c.name;
    }
    cube_bitmap b;
    EXPECT_EQ(b.load(platform::utf8_to_wide(path), gfx::magenta), c.loads) << c.name;
    // After a refused load the size must read 0 by 0.
    EXPECT_EQ(b.width(), c.loads ? 4 : 0) << c.name;
    EXPECT_EQ(b.height(), c.loads ? 3 : 0) << c.name;
  }
}

TEST(cube_bitmap_files, a_failed_load_frees_what_was_held) {
  const std::string path = home() + "/held.bmp";
  ASSERT_TRUE(sample().save(path, "bmp"));
  cube_bitmap b;
  ASSERT_TRUE(b.load(platform::utf8_to_wide(path), -1));
  // The same object still holds the 4 x 3 picture here, so the empty result below shows that a
  // failed reload drops the old one.
  EXPECT_FALSE(b.reload(platform::utf8_to_wide(home() + "/nothing.bmp"), -1));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.width(), 0);
}

TEST(cube_bitmap_region, runs_of_non_key_pixels_make_the_outline) {
  struct region_case {
    const char* what;
    gfx::image picture;
    size_t rects;
    long long area;
  };
  gfx::image all_key = gfx::image::blank(5, 4, gfx::magenta);
  gfx::image no_key = gfx::image::blank(5, 4, gfx::rgb(1, 2, 3));
  // Equal rows are not joined into one taller rectangle: 5 x 4 pixels without the key give 4
  // rectangles and an area of 20.
  const region_case cases[] = {
      {"all key colour", all_key, 0, 0},
      {"no key pixels: one rectangle per row", no_key, 4, 20},
      {"a key column splits each row in two runs", sample(), 6, 9},
  };
  // The cases overwrite one file in turn. BMP keeps the exact colours, which the comparison with
  // the key needs.
  const std::string path = home() + "/region.bmp";
  for (const region_case& c : cases) {
    ASSERT_TRUE(c.picture.save(path, "bmp"));
    cube_bitmap b;
    ASSERT_TRUE(b.load(platform::utf8_to_wide(path), gfx::magenta));
    const gfx::region r = b.region(gfx::magenta);
    EXPECT_EQ(r.rects().size(), c.rects) << c.what;
    EXPECT_EQ(r.area(), c.area) << c.what;
  }
  // A bitmap that was never loaded gives an empty region too.
  cube_bitmap empty;
  EXPECT_TRUE(empty.region(gfx::magenta).empty());
}

TEST(cube_bitmap_draw, keyed_copy_leaves_key_pixels_and_plain_copy_does_not) {
  const std::string path = home() + "/keyed.bmp";
  ASSERT_TRUE(sample().save(path, "bmp"));
  cube_bitmap b;
  ASSERT_TRUE(b.load(platform::utf8_to_wide(path), gfx::magenta));
  for (bool transparent : {true, false}) {
    // Green is neither the picture's blue nor the key, so a green pixel afterwards is one the copy
    // left alone.
    gfx::image target = gfx::image::blank(10, 10, gfx::rgb(0, 255, 0));
    {
      // The canvas goes out of scope before the target's pixels are read.
      gfx::canvas c(target);
      EXPECT_EQ(b.draw_keyed(c, 2, 2, gfx::rect{0, 0, 4, 3}, gfx::magenta, transparent), 1);
    }
    // Drawn at x 2, the picture covers x 2 to 5: its key column lands on x 3, and x 6 is the first
    // pixel past its right edge.
    EXPECT_EQ(target.pixel(2, 2), gfx::rgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 2), transparent ? gfx::rgb(0, 255, 0) : gfx::magenta) << transparent;
    EXPECT_EQ(target.pixel(6, 2), gfx::rgb(0, 255, 0));
  }
}

TEST(cube_bitmap_draw, draw_to_copies_from_the_origin_without_stretching) {
  const std::string path = home() + "/to.bmp";
  ASSERT_TRUE(sample().save(path, "bmp"));
  cube_bitmap b;
  ASSERT_TRUE(b.load(platform::utf8_to_wide(path), gfx::magenta));
  gfx::image target = gfx::image::blank(10, 10, gfx::rgb(0, 255, 0));
  {
    gfx::canvas c(target);
    b.draw_to(c, gfx::rect{5, 5, 7, 10});  // 2 wide: the first two columns only
    // The source rectangle starts at column 2, past the key column, and is 2 x 1: it fills x 0 and
    // 1 of row 0 with blue and leaves x 2 green.
    b.draw(c, 0, 0, gfx::rect{2, 0, 4, 1});
  }
  EXPECT_EQ(target.pixel(5, 5), gfx::rgb(0, 0, 255));
  EXPECT_EQ(target.pixel(6, 5), gfx::magenta);
  EXPECT_EQ(target.pixel(7, 5), gfx::rgb(0, 255, 0));
  EXPECT_EQ(target.pixel(5, 8), gfx::rgb(0, 255, 0)) << "below the picture's height nothing is drawn";
  EXPECT_EQ(target.pixel(0, 0), gfx::rgb(0, 0, 255));
  EXPECT_EQ(target.pixel(2, 0), gfx::rgb(0, 255, 0));
}

}  // namespace
