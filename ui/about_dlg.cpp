/*
 * Runs a small modal box whose controls are made in code. do_modal blocks in the dialog loop while
 * handle_message adds the controls, centres the window, paints the icon and ends the dialog. The
 * id of the closing command goes through end_dialog and comes back as do_modal's result.
 */
#include "ui/about_dlg.h"

#include "platform/gfx/canvas.h"
#include "platform/ui/message_loop.h"
#include "ui/dialog_template.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {
// Resource 100: 187 x 102 dialog units of MS Shell Dlg 8.
constexpr int kWidth = 280;
constexpr int kHeight = 166;
const gfx::rect kIcon = gfx::rect::from_size(20, 20, 32, 32);
const gfx::colour kIconFace = gfx::rgb(0x31, 0xA8, 0xEC);
}  // namespace

int CAboutDlg::do_modal(hwnd parent) {
  window_options options;
  options.kind = window_kind::dialog;
  options.title = kTitle;
  options.parent = parent;
  options.bounds = gfx::rect::from_size(0, 0, kWidth, kHeight);
  options.handler = this;
  const int code = run_modal_dialog(options);
  // The dialog is over here, so handle() gives 0 until the next WM_INITDIALOG sets it again.
  window_ = 0;
  return code;
}

bool CAboutDlg::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_INITDIALOG: {
      window_ = w.handle();
      cube_ui::add_template_control(w.handle(), control_kind::static_text, id_text, kText,
                                    gfx::rect::from_size(70, 28, 190, 20));
      cube_ui::add_template_control(w.handle(), control_kind::push_button, IDOK, L"OK",
                                    gfx::rect::from_size(kWidth - 95, kHeight - 40, 75, 24));
      // Centred on the parent (on the screen without one).
      gfx::rect around = gfx::rect::from_size(0, 0, screen_size().width, screen_size().height);
      // A parent that find_local_window does not find leaves the screen as the frame: at 1920 x
      // 1080 the box lands at (1920 - 280) / 2 = 820 and (1080 - 166) / 2 = 457.
      if (window* parent = find_local_window(w.parent())) around = parent->window_rect();
      w.move(around.left + (around.width() - kWidth) / 2, around.top + (around.height() - kHeight) / 2, kWidth,
             kHeight);
      result = 1;
      return true;
    }
    case WM_PAINT:
      // The program's icon.
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) {
        c->fill_rect(kIcon, kIconFace);
        c->frame_rect(kIcon, gfx::rgb(0x0C, 0x53, 0xA2));
      }
      result = 0;
      return true;
    case WM_COMMAND:
      // IDCANCEL closes the box too, although no button here carries it.
      if (low_word(wp) == IDOK || low_word(wp) == IDCANCEL) {
        end_dialog(w.handle(), static_cast<int>(low_word(wp)));
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}
