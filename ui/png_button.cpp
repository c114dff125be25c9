/*
 * Keeps a mouse-taking child control in step with pictures that its parent draws. The constructor
 * loads the pictures, creates the control and hooks its messages. Each handled mouse message
 * updates hover_ or pressed_, and all but the release then inform the parent, which calls draw to
 * show the state.
 */
#include "ui/png_button.h"

namespace cube_ui {

using namespace platform::ui;
namespace gfx = platform::gfx;

png_button::png_button(hwnd parent, int x, int y, int command_id, const std::wstring& normal_path,
                       const std::wstring& pressed_path, const std::wstring& hover_path)
    : parent_(parent),
      command_id_(command_id),
      x_(x),
      y_(y),
      normal_path_(normal_path),
      pressed_path_(pressed_path),
      hover_path_(hover_path) {
  load_images();
  window_options options;
  options.kind = window_kind::control;
  options.control = control_kind::owner_draw_button;
  options.title = L"CUBE";
  options.parent = parent;
  options.control_id = control_id;
  options.bounds = gfx::rect::from_size(x, y, normal_.width(), normal_.height());
  control_ = create_window(options);
  rect_ = options.bounds;
  subclass_window(control_);
}

png_button::~png_button() {
  normal_ = gfx::image();
  pressed_image_ = gfx::image();
  hover_image_ = gfx::image();
  control_ = 0;
}

void png_button::load_images() {
  normal_ = gfx::image::load(normal_path_);
  pressed_image_ = gfx::image::load(pressed_path_);
  hover_image_ = gfx::image::load(hover_path_);
}

int png_button::draw(gfx::canvas& target) {
  if (window* w = find_local_window(control_)) {
    // Each draw places the control again, with the size of the pressed picture; rect_ keeps the
    // bounds from the constructor.
    w->set_pos(HWND_TOP, x_, y_, pressed_image_.width(), pressed_image_.height(), SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  // hover_ is tested first, so pressed_ without hover_ still gives the normal picture.
  const gfx::image& picture = hover_ ? (pressed_ ? pressed_image_ : hover_image_) : normal_;
  target.draw_alpha(picture, x_, y_);
  return 1;
}

bool png_button::process_window_message(window& w, unsigned msg, wparam, lparam, lresult& result) {
  result = 0;
  switch (msg) {
    case WM_MOUSEMOVE:
      w.track_mouse_leave();
      hover_ = true;
      send_message(parent_, WM_MOUSEMOVE, static_cast<wparam>(command_id_), 0);
      return true;
    case WM_LBUTTONDOWN:
      // Set before the send, which returns after the parent has handled the command, so a draw
      // from inside that handler already sees the press.
      pressed_ = true;
      send_message(parent_, WM_COMMAND, static_cast<wparam>(command_id_), 0);
      return true;
    case WM_LBUTTONUP:
      pressed_ = false;
      return true;
    case WM_MOUSELEAVE:
      hover_ = false;
      // A release outside the button may not arrive here, so leaving ends the press as well.
      pressed_ = false;
      send_message(parent_, WM_MOUSELEAVE, static_cast<wparam>(command_id_), 0);
      return true;
    default:
      return false;
  }
}

}  // namespace cube_ui
