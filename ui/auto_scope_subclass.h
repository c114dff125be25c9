// Subclasses a window for the lifetime of the object: the derived class's
// message map sees the window's messages before its older handlers, and
// the window is given back when the object goes (or when it is destroyed).
// GUI thread only.
#pragma once

#include "platform/ui/window.h"

namespace cube_ui {

template <class T>
class auto_scope_subclass : public platform::ui::message_handler {
 public:
  auto_scope_subclass() = default;
  ~auto_scope_subclass() override { unsubclass(false); }
  auto_scope_subclass(const auto_scope_subclass&) = delete;
  auto_scope_subclass& operator=(const auto_scope_subclass&) = delete;

  // Takes `h` over; false when it is no window of this process.
  bool subclass_window(platform::ui::hwnd h) {
    platform::ui::window* w = platform::ui::find_local_window(h);
    if (!w || subclassed_) return false;
    w->subclass(this);
    window_ = h;
    subclassed_ = true;
    return true;
  }

  // Gives the window back and returns it, or 0: unless `force`, nothing
  // happens when another handler took the window over after this object.
  platform::ui::hwnd unsubclass(bool force) {
    platform::ui::window* w = platform::ui::find_local_window(window_);
    if (!subclassed_ || !w) {
      subclassed_ = false;
      window_ = 0;
      return 0;
    }
    if (!force && !w->is_newest_handler(this)) return 0;
    w->unsubclass(this);
    const platform::ui::hwnd h = window_;
    window_ = 0;
    subclassed_ = false;
    return h;
  }

  platform::ui::hwnd subclassed_window() const { return window_; }
  bool subclassed() const { return subclassed_; }

  // The map first; on WM_NCDESTROY the window is forgotten after the older
  // handlers had it, and on_final_message runs.
  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override {
    if (msg == platform::ui::WM_NCDESTROY) {
      result = w.call_next(this, msg, wp, lp);
      w.unsubclass(this);
      window_ = 0;
      subclassed_ = false;
      on_final_message(w.handle());
      return true;
    }
    return process_window_message(w, msg, wp, lp, result);
  }

 protected:
  virtual bool process_window_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp,
                                      platform::ui::lparam lp, platform::ui::lresult& result) = 0;
  virtual void on_final_message(platform::ui::hwnd) {}

 private:
  platform::ui::hwnd window_ = 0;
  bool subclassed_ = false;
};

}  // namespace cube_ui
