// The web control of the design over WebKitGTK: a host window (a child
// window of the window layer) showing one web view, with what the browser
// code asks of the designed control: navigate, the silent flag, the three
// navigation events by their designed dispids, the document (calling a
// page function by name, running a script), the page's window.external
// commands, and the page's message boxes and context menu.
//
// Like the designed control, the view takes its own keys when its host
// window is handed them (WM_FORWARDMSG, the designed message filter's
// call): F5 and Ctrl+R load the shown page again.
//
// window.external belongs to one document: set_external() opens the
// command link of the document shown (external_link.h), and the view drops
// it when the next main-frame load starts. Only the main frame of that
// document reaches the commands; calls from anywhere else do nothing and go
// to the refusal handler. Calls run one at a time, in order.
//
// Events and callbacks all come on the GUI thread, from the GLib loop;
// handlers may navigate, call into the page or destroy the view. An
// exception leaving a handler is caught and written to the debugger output.
// Thread-safety: GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/webctl/external_link.h"
#include "platform/webctl/web_session.h"

namespace platform::webctl {

// The designed event dispids of the control's event interface.
enum : int {
  DISPID_BEFORENAVIGATE2 = 250,
  DISPID_NAVIGATECOMPLETE2 = 252,
  DISPID_DOCUMENTCOMPLETE = 259,
};

// What a call into the page answered.
struct script_result {
  bool ok = false;           // ran to its end without throwing
  bool no_function = false;  // call_function: the page has no such function
  bool gone = false;         // call_link_function: the link's document is no longer shown
  std::wstring value;        // the result as text ("" for undefined or null)
  std::string error;         // why it failed
};

class web_view {
 public:
  // 250: cancel may be set to stop the navigation; 252 and 259: cancel is null.
  using event_handler = std::function<void(int dispid, const std::wstring& url, bool* cancel)>;
  using external_handler = external_link::handler;
  using refusal_handler = external_link::refusal_handler;
  // A page's alert (type MB_OK | MB_ICONWARNING) or confirm (MB_OKCANCEL |
  // MB_ICONQUESTION): the box's answer (IDOK...), or nothing to let the
  // control decide.
  using message_handler = std::function<std::optional<int>(const std::wstring& text, unsigned type)>;
  // Asked before the page's context menu; true suppresses it.
  using context_menu_handler = std::function<bool()>;
  // A main-frame load that failed (the engine's load-failed): its URI and
  // the engine's error. Loads replaced by a newer navigation or stopped by
  // before-navigate are no failures.
  using load_failure_handler = std::function<void(const std::wstring& uri, const std::string& error)>;

  // Creates the host window, a visible child of `parent` at `bounds` (its
  // client coordinates), and its view in `session` (the process's session
  // when null). A non-empty `url` is opened when the GUI loop next turns,
  // unless navigate2() comes first: the pending opening is then dropped,
  // with no events. Nothing when the window could not be made.
  static std::unique_ptr<web_view> create(ui::hwnd parent, const gfx::rect& bounds, const std::wstring& url,
                                          std::shared_ptr<web_session> session = nullptr);
  ~web_view();
  web_view(const web_view&) = delete;
  web_view& operator=(const web_view&) = delete;

  ui::hwnd hwnd() const { return host_; }
  bool is_window() const;
  // Destroys the host window and the view; harmless when already gone.
  void destroy_window();
  void move(int x, int y, int width, int height, bool repaint = true);

  // Opens `url`, dropping a navigation still pending or loading (which
  // then gives no further events).
  void navigate2(const std::wstring& url);
  // Loads the shown page again (the designed control's Refresh), with the
  // same events as a navigation; nothing when no page is shown.
  void refresh();
  // Silent: the control shows no dialogs of its own (a page's boxes still
  // go to the message handler).
  void put_silent(bool silent) { silent_ = silent; }
  bool silent() const { return silent_; }
  std::wstring location_url() const;
  bool busy() const;

  void set_event_handler(event_handler h) { on_event_ = std::move(h); }
  void set_message_handler(message_handler h) { on_message_ = std::move(h); }
  void set_context_menu_handler(context_menu_handler h) { on_context_menu_ = std::move(h); }
  void set_load_failure_handler(load_failure_handler h) { on_load_failed_ = std::move(h); }

  // window.external for the document shown now: opens its command link
  // when none is open (a new main-frame load drops it), then gives the page
  // the commands `names`: calling one answers "OK" at once and, when the
  // call comes from that document's main frame, `on_call` runs with it
  // (one call at a time, in order); an unknown name throws in the page.
  // Replaces the names and handler given before for the same document.
  // Returns the link's id.
  std::uint64_t set_external(std::vector<std::wstring> names, external_handler on_call);
  // The open link's id; 0 when the shown document has none.
  std::uint64_t external_link_id() const;
  // Where refused calls are told (name, why); the debugger output when none.
  void set_refusal_handler(refusal_handler h);

  // Calls the page's global function `name` with string arguments, in
  // order; `done` gets the result (never called when the view goes first).
  void call_function(const std::wstring& name, const std::vector<std::wstring>& args,
                     std::function<void(const script_result&)> done);
  // The same, waiting for the answer while the GUI loop keeps running.
  script_result call_function_wait(const std::wstring& name, const std::vector<std::wstring>& args);
  // The same into the document of link `link` only: when that link has
  // been dropped, or the page shown is not its document, nothing runs and
  // the result is `gone`.
  void call_link_function(std::uint64_t link, const std::wstring& name, const std::vector<std::wstring>& args,
                          std::function<void(const script_result&)> done);
  script_result call_link_function_wait(std::uint64_t link, const std::wstring& name,
                                        const std::vector<std::wstring>& args);
  // Runs script text in the page; `language` "javascript" or "jscript" (any
  // letter case); other languages fail.
  void run_script(const std::wstring& code, const std::wstring& language,
                  std::function<void(const script_result&)> done);
  script_result run_script_wait(const std::wstring& code, const std::wstring& language);

  // The WebKitWebView (GtkWidget*), for tests and snapshots.
  void* view_widget() const { return view_; }

  struct state;  // what the engine's callbacks reach

 private:
  web_view() = default;

  ui::hwnd host_ = 0;
  void* view_ = nullptr;  // WebKitWebView*, owned by the host's canvas
  std::shared_ptr<web_session> session_;
  std::shared_ptr<state> state_;
  std::unique_ptr<ui::message_handler> host_handler_;
  bool silent_ = false;
  event_handler on_event_;
  message_handler on_message_;
  context_menu_handler on_context_menu_;
  load_failure_handler on_load_failed_;

  friend struct view_callbacks;
};

}  // namespace platform::webctl
