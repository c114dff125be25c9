/*
 * Paints the edge middles of a dialog frame as solid bands and adds the close button to its
 * caption. The overrides get a start point and a length, take the edge thickness from inherited
 * members, and ignore the strip point because they copy nothing from a picture.
 */
#include "ui/dialog_border_base.h"

#include "platform/ui/messages.h"

namespace cube_ui {

namespace {
const gfx::colour kDark = gfx::rgb(0x0C, 0x53, 0xA2);
const gfx::colour kLight = gfx::rgb(0xBE, 0xF7, 0xFD);
const gfx::colour kFace = gfx::rgb(0x2F, 0xA7, 0xEB);
const gfx::colour kEdge = gfx::rgb(0x53, 0xD2, 0xF5);
const gfx::colour kBottomTop = gfx::rgb(0x21, 0x96, 0xE4);
const gfx::colour kBottomFace = gfx::rgb(0x49, 0xCD, 0xF3);
}  // namespace

void dialog_border_base::add_caption_buttons(const gfx::rect&, const std::wstring& folder) {
  add_caption_button(39, 6, platform::ui::WM_CLOSE, folder + L"close01.bmp", 3, 1);
}

// Rows of the caption: a dark line, a light line, then the face.
void dialog_border_base::fill_title_middle(gfx::canvas& target, int x, int y, int count, gfx::point) {
  // One column more than count: x = 10 and count = 100 fill columns 10 to 110, whereas the bottom
  // edge would stop at 109.
  const int right = x + count + 1;
  target.fill_rect(gfx::rect{x, y, right, y + 1}, kDark);
  target.fill_rect(gfx::rect{x, y + 1, right, y + 2}, kLight);
  target.fill_rect(gfx::rect{x, y + 2, right, y + title_height_}, kFace);
}

void dialog_border_base::fill_left_middle(gfx::canvas& target, int x, int y, int count, gfx::point) {
  const int bottom = y + count;
  target.fill_rect(gfx::rect{x, y, x + 1, bottom}, kDark);
  target.fill_rect(gfx::rect{x + 1, y, x + 2, bottom}, kEdge);
  target.fill_rect(gfx::rect{x + 2, y, x + left_width_, bottom}, kFace);
}

void dialog_border_base::fill_right_middle(gfx::canvas& target, int x, int y, int count, gfx::point) {
  const int bottom = y + count;
  target.fill_rect(gfx::rect{x, y, x + 2, bottom}, kFace);
  target.fill_rect(gfx::rect{x + 2, y, x + 3, bottom}, kEdge);
  // Mirrors the left edge, except that here the outer dark band takes the remaining width, not the
  // face: 1 px when right_width_ is 4, 3 px when it is 6.
  target.fill_rect(gfx::rect{x + 3, y, x + right_width_, bottom}, kDark);
}

void dialog_border_base::fill_bottom_middle(gfx::canvas& target, int x, int y, int count, gfx::point) {
  const int right = x + count;
  target.fill_rect(gfx::rect{x, y, right, y + 2}, kBottomTop);
  // A bottom_height_ of 6 gives two rows of kBottomTop, three of the face and one dark; below 4 no
  // face row is left.
  target.fill_rect(gfx::rect{x, y + 2, right, y + bottom_height_ - 1}, kBottomFace);
  target.fill_rect(gfx::rect{x, y + bottom_height_ - 1, right, y + bottom_height_}, kDark);
}

}  // namespace cube_ui
