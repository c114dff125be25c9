/*
 * Shows a subclassed button as one of three pictures, chosen at paint time from the press and
 * hover state that the mouse messages keep. Presses, releases and moves return false, so the
 * button's own procedure still sees them, while the pushed state is set through BM_SETSTATE.
 * Painting happens in OCM_DRAWITEM, the dialog's WM_DRAWITEM sent back to the control.
 */
#include "ui/cube_button.h"

#include "platform/ui/ui_records.h"

namespace cube_ui {

using namespace platform::ui;

namespace {
const gfx::colour kButtonFace = gfx::rgb(0xF0, 0xF0, 0xF0);
constexpr lresult kPushed = 0x0004;  // BST_PUSHED in BM_GETSTATE's answer
}  // namespace

cube_button::~cube_button() {
  if (window* w = find_local_window(control_)) w->unsubclass(this);
}

bool cube_button::subclass_window(hwnd control) {
  window* w = find_local_window(control);
  if (!w) return false;
  control_ = control;
  w->subclass(this);
  return true;
}

bool cube_button::load_states(const std::wstring& normal, const std::wstring& pressed, const std::wstring& hover) {
  normal_.load(normal, gfx::magenta);
  pressed_.load(pressed, gfx::magenta);
  return hover_.load(hover, gfx::magenta);
}

// During a press the pointer's place decides the pushed look; true when the
// state had to change.
bool cube_button::sync_pushed_state(window& w) {
  const gfx::point p = cursor_pos();
  const bool over = w.window_rect().contains(p.x, p.y);
  const bool pushed = (send_message(w.handle(), BM_GETSTATE) & kPushed) != 0;
  // Nothing is sent when look and pointer already agree. OCM_DRAWITEM relies on this: after one
  // correction the next paint finds them equal and draws, instead of correcting again.
  if (over == pushed) return false;
  send_message(w.handle(), BM_SETSTATE, over ? 1 : 0);
  return true;
}

bool cube_button::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  result = 0;
  switch (msg) {
    case WM_DESTROY:
      control_ = 0;
      return true;
    case WM_KILLFOCUS:
      if (window::capture() == w.handle()) window::release_capture();
      pressing_ = false;
      return true;
    case WM_ERASEBKGND:
      // Claims the background is erased, because OCM_DRAWITEM covers the whole area; erasing first
      // would flicker.
      result = 1;
      return true;
    case WM_MOUSEMOVE:
      if (pressing_) {
        if (sync_pushed_state(w)) w.invalidate();
      } else if (!tracking_) {
        // Leave tracking ends with each WM_MOUSELEAVE, so the first move after one has to ask for
        // it again.
        w.track_mouse_leave();
        tracking_ = true;
        w.invalidate();
      }
      return false;  // the button's own procedure follows the pointer too
    case WM_LBUTTONDOWN:
      // Cleared so that the first move after the release starts tracking again and brings back the
      // hover picture.
      tracking_ = false;
      pressing_ = true;
      send_message(w.handle(), BM_SETSTATE, 1);
      return false;
    case WM_LBUTTONUP:
      pressing_ = false;
      send_message(w.handle(), BM_SETSTATE, 0);
      return false;
    case WM_MOUSELEAVE:
      tracking_ = false;
      w.invalidate();
      return true;
    case OCM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const draw_item*>(lp);
      // A state change now brings a new paint of its own.
      if (pressing_ && sync_pushed_state(w)) {
        result = 1;
        return true;
      }
      // Outside a mouse press the item's own flag decides, which also shows a press made with the
      // keyboard.
      const bool pushed = pressing_ ? (send_message(w.handle(), BM_GETSTATE) & kPushed) != 0
                                    : (item.state & ODS_SELECTED) != 0;
      const cube_bitmap* chosen = &normal_;
      last_drawn_state_ = 0;
      if (pushed) {
        chosen = &pressed_;
        last_drawn_state_ = 2;
      } else if (tracking_ && !hover_.empty()) {
        chosen = &hover_;
        last_drawn_state_ = 1;
      }
      if (chosen->empty()) {
        item.target->fill_rect(item.area, kButtonFace);
        last_drawn_state_ = -1;
      } else {
        item.target->stretch(chosen->picture(), item.area);
      }
      result = 1;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace cube_ui
