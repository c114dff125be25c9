/*
 * Runs one pop-up window from creation to end, driven by window messages. on_init_dialog loads the
 * pictures, works out the geometry and starts the slide timer; on_timer then passes from slide to
 * rest to fade, which ends in close(). Mouse moves set hover_, which the click and the text colour
 * both read. close() may run inside other work, so later code looks window_ up again.
 */
#include "launcher/msg_remind.h"

#include <algorithm>

#include "launcher/launcher_defs.h"
#include "launcher/main_dlg.h"

namespace kestin {

using namespace platform::ui;

msg_remind::msg_remind(const std::wstring& text, const std::wstring& icon_path, hwnd owner, int command_id,
                       int stack_offset)
    : owner_(owner),
      stack_offset_(stack_offset),
      command_id_(command_id),
      text_(text),
      icon_path_(icon_path),
      theme_(get_context_object<cube_ui::skin_theme>(L"skin_theme")) {}

msg_remind::~msg_remind() { close(); }

bool msg_remind::show() {
  window_options options;
  options.kind = window_kind::dialog;
  options.handler = this;
  options.tool_window = true;
  options.topmost = true;
  const hwnd h = create_window(options);
  if (!h) return false;
  if (window* w = find_local_window(h)) w->show(SW_SHOW);
  return true;
}

void msg_remind::close() {
  // A pop-up never shown or already closed ends here: nothing is sent and owner_ stays as it was.
  window* w = find_local_window(window_);
  if (!w) return;
  const hwnd owner = owner_;
  // A pop-up closed on its way up still lets the queue go on.
  if (!arrived_ && owner) {
    // Set before the message goes out, so a nested call cannot report the arrival twice.
    arrived_ = true;
    send_message(owner, msg_show_reminders, 1, target_y_);
  }
  const hwnd self = window_;
  // Cleared before the window is destroyed, so a close() reached during the destruction finds no
  // window and returns.
  window_ = 0;
  owner_ = 0;
  destroy_window(self);
  close_button_.reset();
  background_ = gfx::image();
  icon_ = gfx::image();
}

bool msg_remind::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_INITDIALOG:
      on_init_dialog(w);
      result = 1;
      return true;
    case WM_TIMER:
      on_timer(w, static_cast<unsigned>(wp));
      result = 1;
      return true;
    case WM_ERASEBKGND:
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) paint(*c);
      result = 1;
      return true;
    case WM_MOUSEMOVE: {
      const gfx::point p = w.screen_to_client(cursor_pos());
      // The edges count as inside. A click relies on this value from the last move, not on its own
      // position.
      hover_ = measured_box_.left <= p.x && p.x <= measured_box_.right && measured_box_.top <= p.y &&
               p.y <= measured_box_.bottom;
      w.set_cursor(hover_ && clickable_ ? window::cursor_shape::hand : window::cursor_shape::arrow);
      repaint();
      result = 1;
      return true;
    }
    case WM_LBUTTONDOWN:
      if (hover_ && clickable_) {
        w.set_cursor(window::cursor_shape::arrow);
        if (owner_) send_message(owner_, WM_COMMAND, static_cast<wparam>(command_id_), 0);
      }
      result = 1;
      return true;
    case WM_LBUTTONUP:
      if (hover_ && clickable_) w.set_cursor(window::cursor_shape::arrow);
      result = 1;
      return true;
    case WM_COMMAND:
      if (low_word(wp) == IDCANCEL) {
        close();
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void msg_remind::on_init_dialog(window& w) {
  window_ = w.handle();
  w.set_tool_window(true);
  w.set_pos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  const gfx::size screen = screen_size();
  screen_width_ = screen.width;
  screen_height_ = screen.height;
  allowance_ = screen_height_ - work_area().height();
  background_ = gfx::image::load(theme_->theme_file(L"/dialog_board/Remind/background.png"));
  icon_ = gfx::image::load(icon_path_);
  close_button_.reset(new cube_ui::png_button(window_, 268, 15, IDCANCEL,
                                              theme_->theme_file(L"\\dialog_board\\Remind\\close02.png"),
                                              theme_->theme_file(L"\\dialog_board\\Remind\\close01.png"),
                                              theme_->theme_file(L"\\dialog_board\\Remind\\close01.png")));
  width_ = background_.width();
  height_ = background_.height();
  // The top starts where the bottom will rest. With a screen 1080 high, a work area of 1040, and
  // offset and picture height both 115, allowance_ is 40, y_ is 925 and target_y_ becomes 810.
  y_ = screen_height_ - allowance_ - stack_offset_;
  x_ = screen_width_ - width_;
  w.move(x_, y_, width_, height_, true);
  target_y_ = y_ - height_;
  alpha_ = 255;
  font_ = gfx::font::points(L"新宋体", 9);
  text_box_ = gfx::rect::from_size(103, 7, 156, std::max(0, height_ - 8));
  // The hover area: the text measured once, within the text box.
  const gfx::size measured = gfx::canvas::measure_text(text_, font_);
  const int text_width = std::min(measured.width, text_box_.width());
  const int text_height = std::min(measured.height, text_box_.height());
  // Centred to match text_vcenter in paint(): in a box 107 high from top 7, a text 15 high starts
  // at 7 + 46 = 53.
  measured_box_ = gfx::rect::from_size(text_box_.left, text_box_.top + (text_box_.height() - text_height) / 2,
                                       text_width, text_height);
  repaint();
  w.set_timer(timer_slide, 20);
}

void msg_remind::on_timer(window& w, unsigned id) {
  switch (id) {
    case timer_slide:
      if (y_ > target_y_) {
        // The last step may overshoot: over 115 pixels, the 12th tick ends 5 above the target, and
        // the 13th sets y_ back to it and starts the rest.
        y_ -= slide_step_px;
      } else {
        y_ = target_y_;
        w.kill_timer(timer_slide);
        w.set_timer(timer_rest, 10000);
        if (!arrived_) {
          arrived_ = true;
          if (owner_) send_message(owner_, msg_show_reminders, 1, target_y_);
        }
      }
      // The owner's answer to the message may have closed this pop-up, so w is not used here.
      if (window* still = find_local_window(window_)) still->move(x_, y_, width_, height_, true);
      break;
    case timer_rest:
      w.kill_timer(timer_rest);
      w.set_timer(timer_fade, 50);
      break;
    case timer_fade:
      alpha_ = static_cast<unsigned char>(alpha_ - 10);
      w.set_opacity(alpha_);
      repaint();
      // 255 falls to 5 on the 25th tick and closes here; another step would wrap to 251.
      if (alpha_ < 10) close();
      break;
    default:
      break;
  }
}

void msg_remind::repaint() {
  if (window* w = find_local_window(window_)) w->invalidate();
}

void msg_remind::paint(gfx::canvas& target) {
  if (width_ <= 0 || height_ <= 0) return;
  // Composed off screen and copied once, so no half-drawn state shows.
  gfx::image picture = gfx::image::blank(width_, height_, gfx::rgb(255, 255, 255));
  {
    gfx::canvas c(picture);
    c.draw_alpha(background_, 0, 0);
    c.draw_alpha(icon_, 17, 33);
    const gfx::colour colour = hover_ && clickable_ ? gfx::rgb(0, 171, 235) : gfx::rgb(0, 0, 0);
    // A text longer than the box shows its start, cut with "…".
    c.draw_text(text_, text_box_, font_, colour, gfx::text_left | gfx::text_vcenter | gfx::text_end_ellipsis);
    if (close_button_) close_button_->draw(c);
  }
  target.blit(picture, 0, 0);
}

}  // namespace kestin
