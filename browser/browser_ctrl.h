// The base of the browser's page controllers. A controller owns what
// belongs to its page: the web control host, the per-account web folders
// and the link to the loaded document through which the page and the
// program call each other. Concrete controllers supply the start page, the
// binding of the control's events and what a completed document does.
//
// Thread-safety: GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "browser/cube_ui/cube_ie.h"
#include "browser/cube_ui/html_doc_cooperate.h"
#include "platform/gfx/geometry.h"

namespace orvia {

// The three per-account folders the registry answers for this browser
// (empty: that name is not redirected).
struct ie_folder_paths {
  std::wstring cookies;
  std::wstring cache;
  std::wstring appdata;  // the Flash player's and the pages' application data
};

class browser_ctrl {
 public:
  explicit browser_ctrl(ie_folder_paths folders = {}) : folders_(std::move(folders)) {}
  browser_ctrl(const browser_ctrl&) = delete;
  browser_ctrl& operator=(const browser_ctrl&) = delete;
  virtual ~browser_ctrl() = default;

  // Creates the control in `parent` at `bounds` (left, top, right, bottom of
  // the parent's client area): start() first, so the folders, the registry
  // hook and the session proxy are in place before the control exists; then
  // the host window with the start page as its text, silent, bind_events(),
  // and Navigate2 to the start page. False (logged) when the host yields no
  // control; nothing after the host's creation then runs.
  virtual bool create(platform::ui::hwnd parent, const platform::gfx::rect& bounds);
  // set_ie_folders(), then start_catch().
  virtual void start();
  // Stops the page's traffic capture when it runs; the base has none.
  virtual void stop() {}
  virtual void on_document_complete(cube_ui::cube_ie* browser, VARIANT* url) = 0;
  // Does nothing: a navigation is never cancelled.
  virtual void on_before_navigate(cube_ui::cube_ie* browser, VARIANT* url) {}
  // Sets the registry's answers (Cookies, then Cache, then AppData) and
  // installs the registry hook.
  virtual void set_ie_folders();
  // The capture of the page's traffic (rules, proxy, session proxy); the
  // base captures nothing.
  virtual void start_catch() {}
  virtual std::wstring start_url() = 0;
  // Connects before_navigate and document_complete to the two virtual
  // handlers.
  virtual void bind_events() = 0;

  // Destroys the host window when it still is one, then stop(); TRUE. A
  // second call only stops again.
  int close();
  void move(int x, int y, int width, int height) { ie_.move(x, y, width, height); }
  // Navigate2 of the control; answers 1.
  int navigate_url(const std::wstring& url);

  cube_ui::cube_ie& ie() { return ie_; }
  const std::shared_ptr<cube_ui::html_doc_cooperate>& doc() const { return doc_; }

 protected:
  std::shared_ptr<cube_ui::html_doc_cooperate> doc_;  // empty until the first document completes
  cube_ui::cube_ie ie_;
  ie_folder_paths folders_;
};

}  // namespace orvia
