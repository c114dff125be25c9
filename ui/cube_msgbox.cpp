/*
 * Runs a modal message box whose window lives for one do_modal call, while the object keeps the
 * text, kind and result around it. run_modal creates the window on the GUI thread, and
 * WM_INITDIALOG leads to on_init_dialog, which builds, skins and places the controls. After that
 * handle_message drives the box: erasing paints icon and text, the toggle folds the detail in or
 * out, and the OK and Cancel commands set result_ and end the loop. The steps share window_, which
 * is 0 while no box is open.
 */
#include "ui/cube_msgbox.h"

#include <algorithm>

#include "platform/ui/message_loop.h"
#include "platform/ui/ui_records.h"
#include "ui/dialog_template.h"
#include "ui/updater_theme.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

const wchar_t kCaption[] = L"Velmora提醒";
const gfx::colour kButtonText = gfx::rgb(0x43, 0x64, 0x6A);
const gfx::colour kBorder = gfx::rgb(0x1B, 0x5E, 0xBC);
constexpr int kNarrowBox = 275;
constexpr int kBoxHeight = 145;
constexpr int kButtonsY = 83;
// The unfolded detail spans y 80 to 210, so the buttons start just below it, inside a box that is
// then 145 + 135 = 280 high.
constexpr int kButtonsUnfoldedY = 215;
constexpr int kStripStateWidth = 59;  // one state of "text_btn_small.BMP"

// The template: 316 x 180 dialog units of MS Shell Dlg 8 are about
// 474 x 293 pixels; its Cancel button sits near the bottom, below a folded
// box.
const gfx::rect kTemplateBox = gfx::rect::from_size(0, 0, 474, 293);
const gfx::rect kTemplateOk = gfx::rect::from_size(300, 250, 75, 21);
const gfx::rect kTemplateCancel = gfx::rect::from_size(385, 250, 75, 21);
const gfx::rect kTemplateToggle = gfx::rect::from_size(440, 40, 16, 16);
const gfx::rect kTemplateDetail = gfx::rect::from_size(10, 120, 450, 100);

}  // namespace

cube_msgbox::cube_msgbox(const std::wstring& text, int kind) : text_(text), caption_(kCaption) {
  // Kind 19 gives two buttons and 19 ^ 0x10 = 3, the error icon. Kind 16 is not above 16, so it
  // stays 16 with one button and no icon.
  if (kind > 16) {
    two_buttons_ = true;
    kind_ = kind ^ 0x10;
  } else {
    kind_ = kind;
  }
}

cube_msgbox::~cube_msgbox() {
  // WM_DESTROY and run_modal clear window_, so this acts on a box that is still open; its window
  // would otherwise keep a pointer to a dead handler.
  if (window_ && is_window(window_)) destroy_window(window_);
}

std::wstring cube_msgbox::icon_path(int kind) {
  switch (kind) {
    case 1: return L"\\MessageBox\\finish-icon.jpg";
    case 2: return L"\\MessageBox\\!-icon.jpg";
    case 3: return L"\\MessageBox\\error-icon.jpg";
    default: return L"";
  }
}

int cube_msgbox::text_width_estimate(const std::wstring& text) {
  int wide = 0, narrow = 0;
  // Two characters above 254 and three others give 2 * 14 + 3 * 7 = 49.
  for (wchar_t c : text) (static_cast<unsigned>(c) > 254 ? wide : narrow) += 1;
  return 14 * wide + 7 * narrow;
}

// Estimates up to 145 share the fixed width; from 146 on the box is the estimate plus 106. Twenty
// wide characters give d = 280 and a width of 386, so on a 1920 px screen the left edge is (1920 -
// 386) / 2 = 767.
gfx::rect cube_msgbox::box_rect(const std::wstring& text, gfx::size screen) {
  int d = text_width_estimate(text);
  if (d < 146) {
    return gfx::rect::from_size((screen.width - kNarrowBox) / 2, (screen.height - kBoxHeight) / 2, kNarrowBox,
                                kBoxHeight);
  }
  if (d + 86 >= screen.width) d = screen.width - 86;
  return gfx::rect::from_size((screen.width - d - 106) / 2, (screen.height - kBoxHeight) / 2, d + 106, kBoxHeight);
}

int cube_msgbox::do_modal(hwnd parent) {
  int code = IDCANCEL;
  // The box belongs to the GUI thread, whoever asks for it.
  run_on_gui_thread([&] { code = run_modal(parent); });
  return code;
}

int cube_msgbox::run_modal(hwnd parent) {
  window_options options;
  options.kind = window_kind::dialog;
  options.parent = parent;
  options.title = caption_;
  options.bounds = kTemplateBox;
  options.handler = this;
  hwnd h = 0;
  try {
    // WM_INITDIALOG is answered by this object during creation, so the handler must be set by now.
    // If that step throws, h is never assigned and the catch block finds the window through
    // window_.
    h = create_window(options);
  } catch (...) {
    // The frame could not be attached: the half-made box goes again.
    if (window_ && is_window(window_)) destroy_window(window_);
    window_ = 0;
    throw;
  }
  if (!h) return IDCANCEL;
  const int code = run_modal_loop(h);
  window_ = 0;
  return code;
}

void cube_msgbox::create_template_controls(window& w) {
  using cube_ui::add_template_control;
  add_template_control(w.handle(), control_kind::owner_draw_button, id_ok, L"确定", kTemplateOk);
  add_template_control(w.handle(), control_kind::owner_draw_button, id_cancel, L"取消", kTemplateCancel);
  add_template_control(w.handle(), control_kind::owner_draw_button, id_toggle, L"", kTemplateToggle);
  add_template_control(w.handle(), control_kind::read_only_multiline_edit, id_detail, L"", kTemplateDetail);
}

void cube_msgbox::on_init_dialog(window& w) {
  // Comes first, so that the catch block in run_modal and place_buttons can find the window.
  window_ = w.handle();
  create_template_controls(w);
  // 1. A top-most box without a task-bar entry.
  w.set_pos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  w.set_tool_window(true);
  // 2. The updater's theme.
  theme_ = cube_ui::get_theme_path();
  // 3. and 4. The width follows the text.
  wide_count_ = narrow_count_ = 0;
  // Kept for paint, which sizes the text area with the same 14 and 7 as text_width_estimate; the
  // two must change together.
  for (wchar_t c : text_) (static_cast<unsigned>(c) > 254 ? wide_count_ : narrow_count_) += 1;
  window_rect_ = box_rect(text_, screen_size());
  w.move(window_rect_.left, window_rect_.top, window_rect_.width(), window_rect_.height());
  // 5. The frame.
  skin_.skin_from_folder(w.handle(), window_rect_, caption_, theme_->theme_dir() + L"\\dialog_board\\");
  // 6. The buttons.
  const std::wstring strip = theme_->theme_file(L"text_btn_small.BMP");
  const int W = window_rect_.width();
  if (two_buttons_) {
    ok_.reset(new cube_ui::cube_text_button(L"是", strip, L"", kButtonText, 16, 14));
    cancel_.reset(new cube_ui::cube_text_button(L"否", strip, L"", kButtonText, 16, 14));
    cancel_->subclass_window(w.child_by_id(id_cancel));
  } else {
    ok_.reset(new cube_ui::cube_text_button(L"我知道了", strip, L"", kButtonText, 16, 14));
    // The template's Cancel button would show below a wide unfolded box.
    if (window* cancel = find_local_window(w.child_by_id(id_cancel))) cancel->show(SW_HIDE);
  }
  // Has to precede place_buttons, which reaches the buttons through their handle().
  ok_->subclass_window(w.child_by_id(id_ok));
  place_buttons(kButtonsY);
  // 7. The detail toggle of error boxes.
  window* toggle = find_local_window(w.child_by_id(id_toggle));
  if (toggle) {
    toggle_.subclass_window(toggle->handle());
    // kind_ has already lost the two-button bit, so 19 gets the toggle as well as 3. In a 275 px
    // box it sits at x = 240.
    if (kind_ == 3) {
      const std::wstring unfold = theme_->theme_dir() + L"\\MessageBox\\unfold.bmp";
      toggle_.load_states(unfold, unfold, unfold);
      toggle_rect_ = gfx::rect::from_size(W - 35, 30, toggle_.normal_width(), toggle_.normal_height());
      toggle->move(toggle_rect_.left, toggle_rect_.top, toggle_rect_.width(), toggle_rect_.height());
    } else {
      toggle->show(SW_HIDE);
    }
  }
  if (window* detail = find_local_window(w.child_by_id(id_detail))) detail->show(SW_HIDE);
  // 8. The icon, over black.
  icon_.reset(new cube_ui::cube_bitmap);
  const std::wstring icon = icon_path(kind_);
  // Without a path icon_ holds no picture but still exists, because paint uses it without a null
  // test.
  if (!icon.empty()) icon_->load(theme_->theme_dir() + icon, 0);
}

// Takes just the width from window_rect_. Folding changes only the height, so that rectangle need
// not be updated when the box grows.
void cube_msgbox::place_buttons(int y) {
  window* dialog = find_local_window(window_);
  if (!dialog) return;
  const int W = window_rect_.width();
  if (two_buttons_) {
    // With W = 275, half is (275 - 59) / 2 = 108, so the buttons start at x 44 and 172 and leave
    // 44 px on either side when a state is 59 px wide.
    const int half = (W - kStripStateWidth) / 2;
    if (window* b = find_local_window(ok_->handle())) b->move(half - 64, y, ok_->state_width(), ok_->state_height());
    if (window* b = find_local_window(cancel_->handle())) {
      b->move(half + 64, y, cancel_->state_width(), cancel_->state_height());
    }
  } else if (window* b = find_local_window(ok_->handle())) {
    b->move((W - ok_->state_width()) / 2, y, ok_->state_width(), ok_->state_height());
  }
}

void cube_msgbox::paint(gfx::canvas& target, const gfx::rect& client) {
  // The picture is composed off screen and copied in one blit, so no half-drawn box shows. The
  // minimum of 1 avoids a picture without size when the client area is empty.
  gfx::image picture = gfx::image::blank(std::max(1, client.width()), std::max(1, client.height()),
                                         gfx::rgb(255, 255, 255));
  {
    gfx::canvas c(picture);
    c.frame_rect(gfx::rect{0, 0, client.width(), client.height()}, kBorder);
    icon_->draw(c, 26, 19);
    const int x = 26 + icon_->width() + 10;
    const gfx::rect box{x, 19, x + 14 * wide_count_ + 7 * narrow_count_, 19 + icon_->height()};
    c.draw_text(text_, box, gfx::font{L"新宋体", 12, 400}, gfx::rgb(0, 0, 0), gfx::text_single_line | gfx::text_vcenter);
  }
  target.blit(picture, 0, 0);
}

void cube_msgbox::on_toggle() {
  window* dialog = find_local_window(window_);
  window* detail = dialog ? find_local_window(dialog->child_by_id(id_detail)) : nullptr;
  if (!dialog || !detail) return;
  // The current rectangle is read instead of window_rect_, so a box moved since it opened stays
  // where it is.
  const gfx::rect r = dialog->window_rect();
  const int W = r.width();
  if (folded_) {
    const std::wstring retract = theme_->theme_dir() + L"\\MessageBox\\retracting.bmp";
    toggle_.load_states(retract, retract, retract);
    detail->show(SW_SHOW);
    detail->move(10, 80, W - 30, 130);
    detail->set_text(detail_);
    place_buttons(kButtonsUnfoldedY);
    // Adds the constant that the other branch subtracts: 145 becomes 280 and folds back to 145.
    dialog->move(r.left, r.top, W, r.height() + kUnfoldGrowth);
    folded_ = false;
  } else {
    const std::wstring unfold = theme_->theme_dir() + L"\\MessageBox\\unfold.bmp";
    toggle_.load_states(unfold, unfold, unfold);
    detail->show(SW_HIDE);
    place_buttons(kButtonsY);
    dialog->move(r.left, r.top, W, r.height() - kUnfoldGrowth);
    folded_ = true;
  }
  if (window* t = find_local_window(toggle_.handle())) t->invalidate();
}

bool cube_msgbox::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_INITDIALOG:
      on_init_dialog(w);
      result = 1;
      return true;
    case WM_ERASEBKGND:
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) paint(*c, w.client_rect());
      result = 0;
      return true;
    case WM_COMMAND:
      switch (low_word(wp)) {
        case id_ok:
          result_ = true;
          end_dialog(w.handle(), IDOK);
          result = 0;
          return true;
        case id_cancel:
          result_ = false;
          end_dialog(w.handle(), IDCANCEL);
          result = 0;
          return true;
        case id_toggle:
          on_toggle();
          result = 0;
          return true;
        default:
          return false;
      }
    case WM_DESTROY:
      // The handle is dead from here on, so the destructor and on_toggle must not use it.
      // Returning false leaves the message to further handling.
      window_ = 0;
      return false;
    default:
      return false;  // WM_DRAWITEM goes back to the control that sent it
  }
}
