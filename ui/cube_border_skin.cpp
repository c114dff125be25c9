/*
 * Replaces a window's non-client area by subclassing the window. The attach call loads the
 * pictures and their sizes become the frame's widths; from then on the window's messages arrive in
 * on_message. WM_NCCALCSIZE reserves those widths, WM_NCPAINT draws into them, and WM_SIZE draws
 * the same frame into a mask to cut the outline, so painting and shape share draw_frame. Mouse
 * moves and presses change the state of the caption buttons and ask for a repaint; a release sends
 * the button's message to the window, and on_message turns the three private messages into
 * minimise, maximise or restore.
 */
#include "ui/cube_border_skin.h"

#include <algorithm>

#include "common/check.h"
#include "common/orvia_err.h"
#include "platform/ui/ui_records.h"

namespace cube_ui {

using namespace platform::ui;

namespace {

// All caption buttons of every skin of the process are back to normal.
bool g_all_normal = false;

constexpr size_t kCaptionLimit = 259;  // the caption buffer holds 260 with its terminator
const wchar_t kEmptyCaption[] = L"Velmora客户端";

// How many times an edge's one-pixel strip repeats over span `c` of an
// edge picture `length` long.
int strip_count(int c, int length, gfx::point strip) {
  // The step is at least 1, so an empty strip cannot divide by zero. A span of 296 with a picture
  // 100 long and strip {0, 1} gives 197. repeat_strip draws one copy more, at offsets 0 to 197,
  // and the closing part starts at 296 + 1 - 100 = 197, so no gap is left. With this strip a span
  // shorter than the picture gives 0, which still draws one copy.
  const int step = std::max(1, strip.y - strip.x);
  return std::max(0, (c - length) / step + 1);
}

}  // namespace

cube_border_skin::cube_border_skin() = default;

cube_border_skin::~cube_border_skin() {
  // Without this the window would go on calling a handler that no longer exists.
  if (window* w = find_local_window(window_)) w->unsubclass(this);
}

bool cube_border_skin::all_normal() { return g_all_normal; }

void cube_border_skin::skin_from_folder(hwnd window, const gfx::rect& place, const std::wstring& caption,
                                        const std::wstring& folder) {
  // Cleared before the buttons are added, because add_caption_button and load_images both append
  // to this list. A throw while adding buttons ends the call before skin_window, so the window is
  // then not taken over.
  unloaded_pictures_.clear();
  add_caption_buttons(place, folder);
  image_set images;
  images.key = gfx::magenta;
  images.logo = folder + L"s_logo.BMP";
  images.title = folder + L"title.bmp";
  images.left = folder + L"left.BMP";
  images.right = folder + L"right.bmp";
  images.bottom = folder + L"bottom.BMP";
  skin_window(window, caption, images);
}

void cube_border_skin::skin_window(hwnd h, const std::wstring& caption, const image_set& images) {
  window* w = find_local_window(h);
  CHECK_TRUE(orvia::cube_ui_err, w != nullptr, L"no window to skin");
  window_ = h;
  // From here on the window's messages reach on_message. If load_images throws, the window stays
  // subclassed, but its text, timer and region are not set.
  w->subclass(this);
  // Must precede the frame change below: WM_NCCALCSIZE answers with the edge sizes that this call
  // stores.
  load_images(caption, images);
  w->set_text(caption);
  screen_ = screen_size();
  // Screen height less work area height, for example 1080 - 1040 = 40. maximize takes it off the
  // bottom of the screen; both values are read once, at attach.
  taskbar_height_ = screen_.height - work_area().height();
  // A pointer that leaves the window sends no further WM_NCMOUSEMOVE, so this timer is what
  // returns a hovered button to normal.
  w->set_timer(hover_timer_id, hover_timer_period_ms);
  // The frame is ours now: the client area shrinks to what it leaves.
  w->set_pos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  update_region();
}

bool cube_border_skin::load_images(const std::wstring& caption, const image_set& images) {
  caption_ = caption.substr(0, std::min(caption.size(), kCaptionLimit));
  const long key = static_cast<long>(images.key);
  // Every picture is tried, also after a failure.
  const std::pair<cube_bitmap*, const std::wstring*> pictures[] = {
      {&title_, &images.title}, {&left_, &images.left}, {&right_, &images.right},
      {&bottom_, &images.bottom}, {&logo_, &images.logo}};
  bool ok = true;
  for (const auto& [bitmap, path] : pictures) {
    if (bitmap->reload(*path, key)) continue;
    ok = false;
    unloaded_pictures_.push_back(*path);
  }
  title_height_ = title_.height();
  left_width_ = left_.width();
  right_width_ = right_.width();
  bottom_height_ = bottom_.height();
  // Needs title_height_ from above, because the side strips begin where the caption ends.
  calc_tiles();
  active_text_colour_ = inactive_text_colour_ = gfx::rgb(255, 255, 255);
  text_position_ = gfx::point{30, 6};
  transparent_ = true;
  key_ = images.key;
  // The check comes last so that sizes, strips and colours are already set when it throws; a
  // window that is subclassed by then answers its messages with them.
  CHECK_TRUE(orvia::cube_ui_err, ok, kPictureNotLoaded);
  return true;
}

void cube_border_skin::add_caption_button(int x_offset, int y, unsigned message, const std::wstring& image_path,
                                          int states, int visible) {
  auto strip = boost::shared_ptr<cube_bitmap>(new cube_bitmap);
  const bool loaded = strip->load(image_path, gfx::magenta);
  if (!loaded) unloaded_pictures_.push_back(image_path);
  // Throws before anything is added, so a button without its picture never enters buttons_; its
  // path is already recorded for unloaded_pictures.
  CHECK_TRUE(orvia::cube_ui_err, loaded, (image_path + kPictureNotLoaded).c_str());
  // Having a maximise button, even a hidden one, is what allows maximize and the double click on
  // the caption.
  if (message == msg_maximize) maximisable_ = true;
  caption_button b;
  b.message = message;
  b.states = states;
  b.strip = strip;
  b.x_offset = x_offset;
  b.y = y;
  // A strip 120 wide with 4 states gives 30 per state. Zero states gives width 0 instead of a
  // division by zero.
  b.state_width = states > 0 ? strip->width() / states : 0;
  b.height = strip->height();
  b.visible = visible;
  buttons_.push_back(b);
}

std::wstring cube_border_skin::painted_caption() const { return caption_.empty() ? kEmptyCaption : caption_; }

gfx::rect cube_border_skin::window_rect() const {
  const window* w = find_local_window(window_);
  return w ? w->window_rect() : gfx::rect{};
}

// --- drawing

void cube_border_skin::calc_tiles() {
  const int th = title_height_;
  title_strip_ = gfx::point{0, 1};
  // The first th rows of a side picture are its part beside the caption, and the next row is the
  // one repeated downwards. A caption 30 high gives {30, 31}: rows 0 to 29 are drawn once, row 30
  // is tiled, and the rows from 31 on close the edge at the bottom.
  left_strip_ = gfx::point{std::max(0, th), std::max(0, th + 1)};
  right_strip_ = left_strip_;
  bottom_strip_ = gfx::point{0, 1};
}

void cube_border_skin::draw_frame(gfx::canvas& target, int x, int y, int width, int height) {
  draw_caption_and_sides(target, x, y, width, height);
  draw_bottom(target, x + left_width_, y + height - bottom_height_, width - right_width_ - left_width_);
}

void cube_border_skin::draw_caption_and_sides(gfx::canvas& target, int x, int y, int width, int height) {
  // The title goes first because its span reaches under the right edge. In a window 300 wide with
  // sides of 4 it starts at 4, spans 296 and ends at 300; draw_right then covers the last 4
  // columns.
  draw_title(target, x + left_width_, y, width - right_width_);
  draw_left(target, x, y, height);
  draw_right(target, x + width - right_width_, y, height);
}

void cube_border_skin::draw_caption_text(gfx::canvas& target, const gfx::rect& window_rect) {
  const gfx::rect box{35, 6, window_rect.width() + 1 - title_.width(), title_height_};
  const gfx::font f{L"Arial", 14, 700};
  target.draw_text(painted_caption(), box, f, active_ ? active_text_colour_ : inactive_text_colour_,
                   gfx::text_single_line | gfx::text_vcenter);
}

// The three parts of an edge: the picture before the tile strip, the strip
// repeated by the middle operation, and the picture after it, which ends at
// the span's end (one pixel past it, as the edge pictures are laid out).
void cube_border_skin::draw_title(gfx::canvas& target, int x, int y, int span) {
  const int L = title_.width();
  const gfx::point s = title_strip_;
  const int count = strip_count(span, L, s);
  if (s.x > 0) title_.draw(target, x, y, gfx::rect{0, 0, s.x, title_height_});
  fill_title_middle(target, x + s.x, y, count, s);
  title_.draw(target, x + span + s.y - L, y, gfx::rect{s.y, 0, L, title_height_});
}

void cube_border_skin::draw_left(gfx::canvas& target, int x, int y, int height) {
  const int L = left_.height();
  const gfx::point s = left_strip_;
  const int count = strip_count(height, L, s);
  if (s.x > 0) left_.draw(target, x, y, gfx::rect{0, 0, left_width_, s.x});
  fill_left_middle(target, x, y + s.x, count, s);
  // With height 400, a picture 100 high and strip {30, 31}, this part starts at row 400 + 31 - 100
  // = 331, and its 69 rows end exactly at 400.
  left_.draw(target, x, y + height + s.y - L, gfx::rect{0, s.y, left_width_, L});
}

void cube_border_skin::draw_right(gfx::canvas& target, int x, int y, int height) {
  const int L = right_.height();
  const gfx::point s = right_strip_;
  const int count = strip_count(height, L, s);
  if (s.x > 0) right_.draw(target, x, y, gfx::rect{0, 0, right_width_, s.x});
  fill_right_middle(target, x, y + s.x, count, s);
  right_.draw(target, x, y + height + s.y - L, gfx::rect{0, s.y, right_width_, L});
}

void cube_border_skin::draw_bottom(gfx::canvas& target, int x, int y, int span) {
  const int L = bottom_.width();
  const gfx::point s = bottom_strip_;
  const int count = strip_count(span, L, s);
  if (s.x > 0) bottom_.draw(target, x, y, gfx::rect{0, 0, s.x, bottom_height_});
  fill_bottom_middle(target, x + s.x, y, count, s);
  bottom_.draw(target, x + span + s.y - L, y, gfx::rect{s.y, 0, L, bottom_height_});
}

namespace {
// Copies `source` of the edge picture count + 1 times from (x, y), one step
// of (dx, dy) apart.
void repeat_strip(const cube_bitmap& edge, gfx::canvas& target, int x, int y, int dx, int dy, int count,
                  const gfx::rect& source) {
  for (int i = 0; i <= count; ++i) edge.draw(target, x + i * dx, y + i * dy, source);
}
}  // namespace

void cube_border_skin::fill_title_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) {
  repeat_strip(title_, target, x, y, strip.y - strip.x, 0, count, gfx::rect{strip.x, 0, strip.y, title_height_});
}

void cube_border_skin::fill_left_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) {
  repeat_strip(left_, target, x, y, 0, strip.y - strip.x, count, gfx::rect{0, strip.x, left_width_, strip.y});
}

void cube_border_skin::fill_right_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) {
  repeat_strip(right_, target, x, y, 0, strip.y - strip.x, count, gfx::rect{0, strip.x, right_width_, strip.y});
}

void cube_border_skin::fill_bottom_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip) {
  repeat_strip(bottom_, target, x, y, strip.y - strip.x, 0, count, gfx::rect{strip.x, 0, strip.y, bottom_height_});
}

void cube_border_skin::draw_logo(gfx::canvas& memory) { logo_.draw(memory, 8, 4); }

void cube_border_skin::draw_decorations(gfx::canvas& memory) {
  draw_logo(memory);
  draw_extra(memory);
}

void cube_border_skin::paint_frame(gfx::canvas& target) {
  const gfx::rect outer = window_rect();
  const int w = outer.width(), h = outer.height();
  // The band is w by title_height_ pixels, so without a window size or a title height there is
  // nothing to compose.
  if (w <= 0 || h <= 0 || title_height_ <= 0) return;
  // The caption band is composed in memory and copied at the end; the
  // edges below it go straight to the window.
  gfx::image band = gfx::image::blank(w, title_height_, gfx::rgb(0, 0, 0));
  gfx::canvas memory(band);
  draw_caption_and_sides(memory, 0, 0, w, h);
  {
    gfx::canvas below(target.context());
    // draw_frame draws the caption again, so its rows are clipped away here; otherwise the bare
    // title would show before the finished band covers it.
    below.clip(gfx::rect{0, title_height_, w, h});
    draw_frame(below, 0, 0, w, h);
  }
  // Later drawing covers earlier: the logo and extras go over the title picture, then the text,
  // then the buttons.
  draw_decorations(memory);
  draw_caption_text(memory, outer);
  for (const caption_button& b : buttons_) {
    if (!b.visible || !b.strip) continue;
    // The state picks the picture in the strip: at width 30, hover (1) copies columns 30 to 59,
    // and pressed in a strip of 4 (3) copies 90 to 119. The target position matches rect_in, so
    // the button is hit where it is seen.
    b.strip->draw_keyed(memory, w - b.x_offset, b.y,
                        gfx::rect{b.state * b.state_width, 0, (b.state + 1) * b.state_width, b.height}, key_,
                        transparent_);
  }
  target.blit(band, 0, 0);
}

void cube_border_skin::repaint_frame() {
  if (window* w = find_local_window(window_)) w->invalidate();
}

void cube_border_skin::update_region() {
  repaint_frame();
  window* w = find_local_window(window_);
  if (!w) return;
  if (!transparent_) {
    w->set_region(nullptr);
    return;
  }
  const gfx::rect outer = w->window_rect();
  if (outer.width() <= 0 || outer.height() <= 0) return;
  // Filled with black, not the key colour: the client area, which draw_frame leaves alone, must
  // stay inside the outline. With a black key it would be cut out.
  gfx::image mask = gfx::image::blank(outer.width(), outer.height(), gfx::rgb(0, 0, 0));
  {
    gfx::canvas c(mask);
    draw_frame(c, 0, 0, outer.width(), outer.height());
  }
  const gfx::region shape = gfx::region::from_key_colour(mask, key_);
  w->set_region(&shape);
}

int cube_border_skin::hit_test(int screen_x, int screen_y) const {
  const gfx::rect outer = window_rect();
  const int x = screen_x - outer.left, y = screen_y - outer.top;
  // The top five rows are left out and give -1, so the message is passed on there. Caption buttons
  // count as HTCAPTION too, which is why their mouse handling relies on the WM_NC messages.
  const gfx::rect caption{left_width_, 5, outer.width() - right_width_, title_height_};
  return caption.contains(x, y) ? HTCAPTION : -1;
}

void cube_border_skin::maximize() {
  if (!maximisable_) return;
  window* w = find_local_window(window_);
  if (!w) return;
  w->show(SW_SHOWMAXIMIZED);
  gfx::rect r = w->window_rect();
  // A maximised window can reach past the screen and over the taskbar. On a 1920 by 1080 screen
  // with a taskbar of 40, (-8, -8, 1928, 1088) becomes (0, 0, 1920, 1040).
  r.left = std::max(0, r.left);
  r.top = std::max(0, r.top);
  r.right = std::min(screen_.width, r.right);
  r.bottom = std::min(screen_.height - taskbar_height_, r.bottom);
  w->move(r.left, r.top, r.width(), r.height());
  maximised_ = true;
  // Maximise and restore trade places, and both start in the normal state. The swap asks for no
  // repaint itself, so the callers in on_message do so afterwards.
  for (caption_button& b : buttons_) {
    if (b.message == msg_restore || b.message == msg_maximize) {
      b.visible = b.message == msg_restore ? 1 : 0;
      b.state = 0;
    }
  }
}

void cube_border_skin::restore() {
  if (window* w = find_local_window(window_)) w->show(SW_RESTORE);
  maximised_ = false;
  for (caption_button& b : buttons_) {
    if (b.message == msg_restore || b.message == msg_maximize) {
      b.visible = b.message == msg_maximize ? 1 : 0;
      b.state = 0;
    }
  }
}

void cube_border_skin::minimize() {
  if (window* w = find_local_window(window_)) w->show(SW_MINIMIZE);
}

// --- mouse

void cube_border_skin::on_nc_mouse_move(int x, int y) {
  const int w = window_rect().width();
  for (caption_button& b : buttons_) {
    if (!b.rect_in(w).contains(x, y)) {
      b.state = 0;
    } else if (b.states > 0 && b.state != b.states - 1 && b.visible) {
      b.state = 1;
      g_all_normal = false;
      repaint_pending_ = true;
      hovered_since_reset_ = true;
    }
  }
  // Also true for a frame without buttons. When the pointer leaves a button, this leads to the
  // repaint that removes its highlight.
  const bool every_normal = std::all_of(buttons_.begin(), buttons_.end(), [](const caption_button& b) { return b.state == 0; });
  if (every_normal && !g_all_normal) g_all_normal = true;
  // While no button is hovered every move over the frame repaints it.
  if (repaint_pending_ || g_all_normal) repaint_frame();
  repaint_pending_ = false;
}

void cube_border_skin::on_nc_button_up(int x, int y) {
  const int w = window_rect().width();
  // Messages are collected first because handling one can change the buttons: maximize and restore
  // rewrite their visible and state fields.
  std::vector<unsigned> to_send;
  for (caption_button& b : buttons_) {
    if (b.state != b.states - 1 || !b.rect_in(w).contains(x, y)) continue;
    b.state = 1;
    if (b.visible) to_send.push_back(b.message);
  }
  repaint_frame();
  // The message may end the window and this skin with it: nothing of ours
  // is touched after it.
  const hwnd h = window_;
  for (unsigned message : to_send) {
    if (is_window(h)) send_message(h, message, 0, 0);
  }
}

void cube_border_skin::on_hover_timer() {
  const gfx::rect outer = window_rect();
  const gfx::point p = cursor_pos();
  if (p.x >= outer.left && p.x <= outer.right && p.y >= outer.top && p.y <= outer.top + title_height_) return;
  // Repaints once after a hover instead of on every tick while the pointer is elsewhere.
  if (!hovered_since_reset_) return;
  for (caption_button& b : buttons_) b.state = 0;
  hovered_since_reset_ = false;
  repaint_frame();
}

// --- messages

bool cube_border_skin::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  // Saved and put back because handling can send further messages to the same window, which enter
  // here again before the outer call has returned.
  const bool saved = handled_;
  handled_ = true;
  const bool taken = on_message(w, msg, wp, lp, result) && handled_;
  handled_ = saved;
  return taken;
}

bool cube_border_skin::on_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  result = 0;
  const gfx::rect outer = w.window_rect();
  switch (msg) {
    case WM_SIZE:
      update_region();
      return false;
    case WM_ACTIVATE:
      active_ = low_word(wp) == WA_ACTIVE || low_word(wp) == WA_CLICKACTIVE;
      // The next handler runs here, after active_ is updated; returning true then keeps the
      // message from being passed on a second time.
      w.call_next(this, msg, wp, lp);
      return true;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<min_max_info*>(lp);
      if (info) info->min_track_size = gfx::point{300, 300};
      return true;
    }
    case WM_WINDOWPOSCHANGED:
    case WM_SYSCOMMAND:
      w.call_next(this, msg, wp, lp);
      return true;
    case WM_NCCALCSIZE: {
      if (wp == 0) return false;
      auto* p = reinterpret_cast<nc_calc_size*>(lp);
      // On entry the first rectangle is the proposed window, on return the client area. With title
      // 30 and the other edges 4, (0, 0, 400, 300) becomes (4, 30, 396, 296).
      p->rects[0] = gfx::rect{p->rects[0].left + left_width_, p->rects[0].top + title_height_,
                              p->rects[0].right - right_width_, p->rects[0].bottom - bottom_height_};
      p->rects[1] = p->rects[0];
      return true;
    }
    case WM_NCHITTEST: {
      const int hit = hit_test(x_of(lp), y_of(lp));
      if (hit < 0) return false;
      result = hit;
      return true;
    }
    case WM_NCPAINT:
      // In this window layer wp carries the canvas to paint on. The message counts as handled even
      // without one, so no standard frame is drawn.
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) paint_frame(*c);
      return true;
    case WM_NCACTIVATE:
      active_ = wp != 0;
      // When the window is being deactivated, Windows takes 0 as a refusal, so that case must
      // answer 1.
      result = wp ? 0 : 1;
      return true;
    case WM_NCMOUSEMOVE:
      on_nc_mouse_move(x_of(lp) - outer.left, y_of(lp) - outer.top);
      return true;
    case WM_NCLBUTTONDOWN:
      for (caption_button& b : buttons_) {
        // Only a button already hovered can be pressed, so this depends on an earlier
        // WM_NCMOUSEMOVE. Taking the message keeps the press from starting a window drag.
        if (b.state != 1) continue;
        b.state = b.states - 1;
        repaint_frame();
        return true;
      }
      return false;  // a drag of the caption
    case WM_NCLBUTTONUP:
      on_nc_button_up(x_of(lp) - outer.left, y_of(lp) - outer.top);
      return true;
    case WM_NCLBUTTONDBLCLK:
      if (maximisable_) {
        if (maximised_) {
          restore();
        } else {
          maximize();
        }
        repaint_frame();
      }
      return true;
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
      return true;  // no system menu
    case WM_COMMAND:
      return false;
    case WM_TIMER:
      if (wp == hover_timer_id) on_hover_timer();
      return false;
    case msg_minimize:
      minimize();
      return true;
    case msg_maximize:
      if (maximisable_) {
        maximize();
        repaint_frame();
      }
      result = 1;
      return true;
    case msg_restore:
      restore();
      repaint_frame();
      result = 1;
      return true;
    case WM_NCDESTROY:
      // Forgets the handle, since Windows may give the same value to another window later.
      window_ = 0;
      return false;
    default:
      return false;
  }
}

}  // namespace cube_ui
