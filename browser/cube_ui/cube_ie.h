// The web control host of the browser's pages: a child window showing the
// web view (platform/webctl), with the control's three events as signals
// of (browser, URL). The browser handed to the slots is the host itself;
// the URL is a VT_BSTR VARIANT that lives for the slot's call.
//
// Events come on the GUI thread after the slots are connected; before-
// navigate never cancels. A slot that throws is caught and logged at the
// event sink. A page that fails to load, and a page command refused (for
// coming from elsewhere than its document's main frame, for a name the page
// does not have, for its size, or for too many calls waiting), are logged
// too; a refused name is logged cut to 64 characters. The host window is
// destroyed with the object when it still is a window. Thread-safety: GUI
// thread only.
#pragma once

#include <boost/signals2/signal.hpp>
#include <memory>
#include <string>

#include "platform/com/variant.h"
#include "platform/gfx/geometry.h"
#include "platform/webctl/web_view.h"

namespace cube_ui {

class cube_ie {
 public:
  using event_signal = boost::signals2::signal<void(cube_ie* browser, VARIANT* url)>;

  cube_ie() = default;
  cube_ie(const cube_ie&) = delete;
  cube_ie& operator=(const cube_ie&) = delete;
  ~cube_ie();

  // Creates the host window (child of `parent` at `bounds`, the parent's
  // client coordinates) whose text `url` orders the control made and the
  // URL opened when the GUI loop next turns (a navigate2 first replaces
  // it). False when no window or control could be made.
  bool create(platform::ui::hwnd parent, const platform::gfx::rect& bounds, const std::wstring& url,
              std::shared_ptr<platform::webctl::web_session> session = nullptr);
  bool is_window() const { return view_ && view_->is_window(); }
  platform::ui::hwnd hwnd() const { return view_ ? view_->hwnd() : 0; }
  void destroy_window();
  void move(int x, int y, int width, int height) {
    if (view_) view_->move(x, y, width, height, true);
  }
  // Navigate2 with no flags, target frame, post data or headers.
  HRESULT navigate2(const std::wstring& url);
  HRESULT put_silent(bool silent);

  // The control; null before create().
  platform::webctl::web_view* control() const { return view_.get(); }

  event_signal document_complete;  // dispid 259
  event_signal navigate_complete;  // dispid 252
  event_signal before_navigate;    // dispid 250

 private:
  void on_event(int dispid, const std::wstring& url);

  std::unique_ptr<platform::webctl::web_view> view_;
};

}  // namespace cube_ui
