// The generated themes hold every picture the skins open, with the sizes
// their code divides and places them by.
#include <gtest/gtest.h>

#include "platform/gfx/image.h"

namespace gfx = platform::gfx;

namespace {

// Loads the theme pictures from disk and checks the measures that drawing code relies on, with no
// window or display needed. A table gives each picture's rules, and the first test applies it to
// both themes. The second test checks how pictures of the default theme fit together, which a rule
// for a single picture cannot say.
struct expected_picture {
  const char* path;
  int frames;     // the width must divide into this many states
  int min_width;  // 0: any
  // The pixel at (0, 0) must be magenta, the colour that keyed drawing and window shapes leave
  // out.
  bool keyed_corner;
};

// Paths are relative to a theme's folder and keep the letter case of the files. A minimum of 2
// goes with edges whose column 0 is repeated, 3 * 59 is three button states, and 310 is a bar of
// 300 with two caps of 5. The frame count is a divisor, so it must be at least 1.
const expected_picture kPictures[] = {
    {"dialog_board/title.bmp", 1, 2, false},
    {"dialog_board/left.BMP", 1, 1, true},
    {"dialog_board/right.bmp", 1, 1, false},
    {"dialog_board/bottom.BMP", 1, 2, false},
    {"dialog_board/s_logo.BMP", 1, 1, false},
    {"dialog_board/close01.bmp", 3, 3, true},
    {"dialog_board/base_dlg/title.bmp", 1, 2, false},
    {"dialog_board/base_dlg/left.BMP", 1, 1, true},
    {"dialog_board/base_dlg/right.bmp", 1, 1, false},
    {"dialog_board/base_dlg/bottom.BMP", 1, 2, false},
    {"dialog_board/base_dlg/s_logo.BMP", 1, 1, false},
    {"dialog_board/base_dlg/close01.bmp", 3, 3, true},
    {"dialog_board/text_btn_small.BMP", 3, 3 * 59, true},
    {"text_btn_small.BMP", 3, 3 * 59, true},
    {"updata/updata_bg.BMP", 1, 1, false},
    {"updata/background.BMP", 1, 310, false},
    {"updata/foreground.BMP", 1, 310, true},
    {"MessageBox/finish-icon.jpg", 1, 1, false},
    {"MessageBox/!-icon.jpg", 1, 1, false},
    {"MessageBox/error-icon.jpg", 1, 1, false},
    {"MessageBox/unfold.bmp", 1, 1, false},
    {"MessageBox/retracting.bmp", 1, 1, false},
    {"dialog_board/game_browser/close.png", 3, 3, false},
    {"dialog_board/game_browser/mini.png", 3, 3, false},
    {"dialog_board/game_browser/moreoption.png", 3, 3, false},
    {"dialog_board/game_browser/bg_titlebar.bmp", 1, 1, false},
    {"dialog_board/game_browser/bg_bottom.bmp", 1, 1, false},
    {"dialog_board/game_browser/tab_l.png", 1, 1, false},
    {"dialog_board/game_browser/tab_r.png", 1, 1, false},
    {"dialog_board/game_browser/tab_m.png", 1, 1, false},
    {"dialog_board/game_browser/tab_selected_l.png", 1, 1, false},
    {"dialog_board/game_browser/tab_selected_r.png", 1, 1, false},
    {"dialog_board/game_browser/tab_selected_m.png", 1, 1, false},
    {"dialog_board/game_browser/close_tab.png", 2, 2, false},
    {"dialog_board/game_browser/close_tab_selected.png", 2, 2, false},
    {"dialog_board/game_browser/s_logo.png", 1, 1, false},
    {"dialog_board/Remind/background.png", 1, 1, false},
    {"dialog_board/Remind/icon.png", 1, 1, false},
    {"dialog_board/Remind/close01.png", 1, 1, false},
    {"dialog_board/Remind/close02.png", 1, 1, false},
};

// A picture that fails to load ends the whole test: its width of 0 would pass the division check,
// and it has no corner pixel to read. Wrong sizes are reported and the loop goes on.
TEST(themes, both_themes_hold_every_picture_with_its_size_rules) {
  for (const char* theme : {"kestin", "default"}) {
    for (const expected_picture& p : kPictures) {
      const std::string path = std::string(VELMORA_THEMES_DIR) + "/" + theme + "/" + p.path;
      const gfx::image im = gfx::image::load(path);
      ASSERT_FALSE(im.empty()) << path;
      EXPECT_EQ(im.width() % p.frames, 0) << path;
      EXPECT_GE(im.width(), p.min_width) << path;
      if (p.keyed_corner) {
        EXPECT_EQ(im.pixel(0, 0), gfx::magenta) << path;
      }
    }
  }
}

TEST(themes, frame_edges_fit_the_title_and_the_text_button_is_59_by_21) {
  const std::string root = std::string(VELMORA_THEMES_DIR) + "/default/";
  const int title = gfx::image::load(root + "dialog_board/title.bmp").height();
  // The side edges repeat the row just below the title height.
  EXPECT_GT(gfx::image::load(root + "dialog_board/left.BMP").height(), title + 1);
  // Rows above the title height form the upper end, the next row is repeated, and what follows is
  // the lower end, so at least title + 2 rows are needed: 30 for a title of 28.
  EXPECT_GT(gfx::image::load(root + "dialog_board/right.bmp").height(), title + 1);
  const gfx::image button = gfx::image::load(root + "text_btn_small.BMP");
  // Integer division alone would also give 59 for a width of 178 or 179; the table test rules out
  // the remainder.
  EXPECT_EQ(button.width() / 3, 59);
  EXPECT_EQ(button.height(), 21);
  // The progress bar's caps are five columns on each side of 300.
  EXPECT_GE(gfx::image::load(root + "updata/foreground.BMP").width(), 5 + 300 + 5);
}

}  // namespace
