/*
 * Draws a dialog button from one of three side-by-side pictures and puts its text on top. The
 * constructor measures the strip; subclass_window then hooks the object into the control's
 * messages and resizes the control to one state. Mouse messages keep hover_ current, while the
 * pressed state arrives with each draw request, and paint combines the two to pick the picture.
 */
#include "ui/cube_text_button.h"

#include "platform/ui/ui_records.h"

namespace cube_ui {

using namespace platform::ui;

namespace {
// A LOGFONT weight below the thinnest face the font has picks the regular
// one, as the font mapper does for the designed weight 16.
int face_weight(int designed) { return designed < 100 ? 400 : designed; }
}  // namespace

cube_text_button::cube_text_button(const std::wstring& text, const std::wstring& strip_path,
                                   const std::wstring& tooltip, gfx::colour text_colour, int font_weight,
                                   int font_height)
    : text_(text), tooltip_(tooltip), font_{L"Arial", font_height, face_weight(font_weight)}, text_colour_(text_colour) {
  cube_bitmap strip;
  if (strip.load(strip_path, gfx::magenta)) {
    // A strip 177 px wide gives states of 59 px. After a failed load the sizes stay 0, which
    // subclass_window and paint test for.
    state_width_ = strip.width() / 3;
    state_height_ = strip.height();
    strip_ = strip.picture();
  }
}

cube_text_button::~cube_text_button() {
  // Without this the window would go on calling a deleted handler. control_ is already 0 when the
  // window was destroyed first.
  if (window* w = find_local_window(control_)) w->unsubclass(this);
}

bool cube_text_button::subclass_window(hwnd control) {
  window* w = find_local_window(control);
  if (!w) return false;
  control_ = control;
  w->subclass(this);
  w->set_tooltip(tooltip_);
  if (state_width_ > 0 && state_height_ > 0) {
    // The window rectangle is in screen coordinates, but a child is moved in its parent's client
    // coordinates, so the corner is converted. The button keeps its place and changes only its
    // size.
    const gfx::rect r = w->window_rect();
    const window* parent = find_local_window(w->parent());
    const gfx::point at = parent ? parent->screen_to_client(gfx::point{r.left, r.top}) : gfx::point{r.left, r.top};
    w->move(at.x, at.y, state_width_, state_height_);
  }
  return true;
}

bool cube_text_button::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_MOUSEMOVE:
      // Leave tracking is requested once per entry; WM_MOUSELEAVE clears hover_, so the next entry
      // requests it again.
      if (!hover_) {
        hover_ = true;
        w.track_mouse_leave();
        w.invalidate();
      }
      return false;  // the button's own procedure tracks the press
    case WM_MOUSELEAVE:
      hover_ = false;
      w.invalidate();
      result = 0;
      return true;
    case OCM_DRAWITEM:
      paint(*reinterpret_cast<const draw_item*>(lp));
      result = 1;
      return true;
    case WM_DESTROY:
      control_ = 0;
      return false;
    default:
      return false;
  }
}

void cube_text_button::paint(const draw_item& item) {
  gfx::canvas& c = *item.target;
  const bool pressed = (item.state & ODS_SELECTED) != 0;
  // Pressed wins over hover. State 2 with 59 px states copies from x = 118.
  const int state = pressed ? 2 : hover_ ? 1 : 0;
  last_drawn_state_ = state;
  if (!strip_.empty()) {
    c.blit_keyed(strip_, 0, 0, gfx::rect::from_size(state * state_width_, 0, state_width_, state_height_),
                 gfx::magenta);
  }
  // While pressed the box is 2 px taller, so the text sits 1 px lower.
  const int width = state_width_ > 0 ? state_width_ : item.area.width();
  const int height = (state_height_ > 0 ? state_height_ : item.area.height()) + (pressed ? 2 : 0);
  c.draw_text(text_, gfx::rect{0, 0, width, height}, font_, text_colour_,
              gfx::text_single_line | gfx::text_vcenter | gfx::text_center);
}

}  // namespace cube_ui
