// The skin frame of the makers' dialogs: the frame of cube_border_skin with
// a close button in the caption (WM_CLOSE, which a dialog turns into its
// Cancel command) and the four edge middles painted as solid colour strips.
// GUI thread only.
#pragma once

#include "ui/cube_border_skin.h"

namespace cube_ui {

class dialog_border_base : public cube_border_skin {
 public:
  dialog_border_base() = default;
  ~dialog_border_base() override = default;

 protected:
  // The close button: 39 px from the right edge, y 6, folder +
  // "close01.bmp" with three states.
  void add_caption_buttons(const gfx::rect& place, const std::wstring& folder) override;
  void fill_title_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) override;
  void fill_left_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) override;
  void fill_right_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) override;
  void fill_bottom_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) override;
};

}  // namespace cube_ui
