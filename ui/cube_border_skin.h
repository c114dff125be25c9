// The skin frame: takes over the non-client area of an existing top-level
// window and paints it from five pictures of a theme folder ("title.bmp",
// "left.BMP", "right.bmp", "bottom.BMP", "s_logo.BMP"), with the caption
// text, the logo and image buttons in the caption. The window's outline is
// cut out of the frame pictures by the key colour. dialog_border_base (in
// dialog_border_base.h) is the dialogs' variant with a close button.
//
// GUI thread only. The flag that all caption buttons are back to normal is
// shared by every skin of the process.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "ui/cube_bitmap.h"

namespace cube_ui {

// The private messages a caption button may send to its window.
enum : unsigned { msg_minimize = 6024, msg_maximize = 6025, msg_restore = 6026 };
// The frame's hover-reset timer: id 2000, every 100 ms.
enum : unsigned { hover_timer_id = 2000, hover_timer_period_ms = 100 };
// The text of the kit's picture errors ("path" + this for a caption button).
inline constexpr wchar_t kPictureNotLoaded[] = L"路径图片加载失败!";

class cube_border_skin : public platform::ui::message_handler {
 public:
  // The five frame pictures and their key colour.
  struct image_set {
    std::wstring logo, title, left, right, bottom;
    gfx::colour key = gfx::magenta;
  };

  struct caption_button {
    unsigned message = 0;
    int states = 0;
    boost::shared_ptr<cube_bitmap> strip;
    int state = 0;       // 0 normal, 1 hover, states - 1 pressed
    int x_offset = 0;    // from the window's right edge
    int y = 0;
    int state_width = 0;
    int height = 0;
    int visible = 0;
    gfx::rect rect_in(int window_width) const {
      return gfx::rect::from_size(window_width - x_offset, y, state_width, height);
    }
  };

  cube_border_skin();
  // Stops handling the window (which keeps its last picture until it is
  // painted again).
  ~cube_border_skin() override;
  cube_border_skin(const cube_border_skin&) = delete;
  cube_border_skin& operator=(const cube_border_skin&) = delete;

  // The attach call of the programs: adds the caption buttons of the
  // variant, then skins `window` with the pictures of `folder` (key colour
  // magenta). `place` is not used. Throws orvia::cube_ui_err when a
  // picture is missing (after the window was taken over).
  void skin_from_folder(platform::ui::hwnd window, const gfx::rect& place, const std::wstring& caption,
                        const std::wstring& folder);
  // Takes the window over, loads the pictures (throws as above), sets the
  // window text to the caption, starts the hover timer and cuts the shape.
  void skin_window(platform::ui::hwnd window, const std::wstring& caption, const image_set& images);
  // Loads the five pictures; true, or throws orvia::cube_ui_err
  // "路径图片加载失败!" after trying all of them.
  bool load_images(const std::wstring& caption, const image_set& images);
  // Adds a caption button from a strip of `states` pictures; throws
  // orvia::cube_ui_err (path + "路径图片加载失败!") when it cannot be loaded.
  void add_caption_button(int x_offset, int y, unsigned message, const std::wstring& image_path, int states,
                          int visible);
  // The paths of the pictures that did not load since the last
  // skin_from_folder, in the order tried: what a program names when the
  // attach threw (the frame pictures' error names none).
  const std::vector<std::wstring>& unloaded_pictures() const { return unloaded_pictures_; }

  // Paints the frame (WM_NCPAINT) onto `target`, the whole window.
  void paint_frame(gfx::canvas& target);
  // Asks the window for a new frame picture.
  void repaint_frame();
  // The window's hit code at the screen point, or -1 to pass the message on.
  int hit_test(int screen_x, int screen_y) const;
  void update_region();
  void maximize();
  void restore();
  void minimize();

  // The frame as it stands, for the window's owner and the tests.
  platform::ui::hwnd handle() const { return window_; }
  int title_height() const { return title_height_; }
  int left_width() const { return left_width_; }
  int right_width() const { return right_width_; }
  int bottom_height() const { return bottom_height_; }
  const std::wstring& caption() const { return caption_; }
  bool active() const { return active_; }
  bool maximised() const { return maximised_; }
  bool maximisable() const { return maximisable_; }
  const std::vector<caption_button>& buttons() const { return buttons_; }
  // The caption text drawn for the window's caption ("Velmora客户端" when
  // it is empty).
  std::wstring painted_caption() const;
  // The process-wide flag that all caption buttons are back to normal.
  static bool all_normal();

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 protected:
  virtual void add_caption_buttons(const gfx::rect& place, const std::wstring& folder) = 0;
  virtual void draw_extra(gfx::canvas& memory) {}
  virtual void draw_frame(gfx::canvas& target, int x, int y, int width, int height);
  virtual void draw_caption_and_sides(gfx::canvas& target, int x, int y, int width, int height);
  virtual void draw_caption_text(gfx::canvas& target, const gfx::rect& window_rect);
  virtual void draw_title(gfx::canvas& target, int x, int y, int span);
  virtual void draw_left(gfx::canvas& target, int x, int y, int height);
  virtual void draw_right(gfx::canvas& target, int x, int y, int height);
  virtual void draw_bottom(gfx::canvas& target, int x, int y, int span);
  virtual void draw_logo(gfx::canvas& memory);
  virtual void calc_tiles();
  virtual void draw_decorations(gfx::canvas& memory);
  // Each repeats the edge's tile strip `count` + 1 (title) or `count`
  // times from (x, y); `strip` is the strip's start and end.
  virtual void fill_title_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip);
  virtual void fill_left_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip);
  virtual void fill_right_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip);
  virtual void fill_bottom_middle(gfx::canvas& target, int x, int y, int count, gfx::point strip);

  int title_height_ = 0;
  int left_width_ = 0;
  int right_width_ = 0;
  int bottom_height_ = 0;

 private:
  bool on_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                  platform::ui::lresult& result);
  void on_nc_mouse_move(int x, int y);
  void on_nc_button_up(int x, int y);
  void on_hover_timer();
  gfx::rect window_rect() const;

  platform::ui::hwnd window_ = 0;
  bool handled_ = true;  // a handler clears it to pass the message on
  gfx::point title_strip_{0, 1};
  gfx::point left_strip_{0, 1};
  gfx::point right_strip_{0, 1};
  gfx::point bottom_strip_{0, 1};
  gfx::size screen_{};
  int taskbar_height_ = 0;
  cube_bitmap title_;
  cube_bitmap left_;
  cube_bitmap right_;
  cube_bitmap bottom_;
  cube_bitmap logo_;
  gfx::point text_position_{30, 6};
  bool active_ = false;
  bool transparent_ = false;
  bool maximisable_ = false;
  bool maximised_ = false;
  std::wstring caption_;  // at most 259 characters
  gfx::colour active_text_colour_ = gfx::rgb(255, 255, 255);
  gfx::colour inactive_text_colour_ = gfx::rgb(255, 255, 255);
  gfx::colour key_ = gfx::magenta;
  bool repaint_pending_ = false;
  bool hovered_since_reset_ = true;
  std::vector<caption_button> buttons_;
  std::vector<std::wstring> unloaded_pictures_;
};

}  // namespace cube_ui
