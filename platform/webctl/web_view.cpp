/*
 * Puts a WebKitGTK view into a child window of the ui layer and turns the engine's signals into
 * calls of the browser code's handlers. create() builds the host window, the message handlers, the
 * injected scripts and the signal connections, and leaves the first load to an idle source.
 * Callbacks reach the view through a shared state object whose `owner` is nulled when the view
 * dies, so they test it before anything else. Calls from a page pass the link's sender check and
 * then its size check before their arguments are converted. Calls into a page carry a
 * heap-allocated record to finish_call, which turns the engine's answer into a script_result; the
 * waiting forms run the main loop until that answer comes.
 */
#include "platform/webctl/web_view.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/debug_output.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/webctl/external_scripts.h"

namespace platform::webctl {

// The view owns this by shared_ptr; pending calls, the two message handlers and the host handler
// hold it weakly, while the view's own signals and the idle source get the raw pointer. A callback
// that has locked it can finish after the view is deleted, and then finds `owner` null.
struct web_view::state {
  web_view* owner = nullptr;
  // 0 when none is queued. The source holds a raw pointer to this state, so it must be removed
  // before the state is freed.
  guint pending_open = 0;  // idle source that opens the creation URL
  std::wstring pending_url;
  // Set by load_failed and used up by the finished event that follows it; the start of another
  // load clears it too.
  bool drop_finished = false;  // the load that ends next was cancelled
  external_link link;          // window.external of the shown document
};

namespace {

void report(const char* where, const std::string& what) {
  platform::debug_output(std::string("platform::webctl::") + where + " : " + what + "\n");
}

// Runs a handler of the browser code; nothing it throws reaches the engine.
template <typename Fn>
void guarded(const char* where, Fn&& fn) {
  // The callers are C callbacks of GLib and WebKit, whose frames a C++ exception must not unwind
  // through; it ends here as a line of debug output.
  try {
    fn();
  } catch (const std::exception& e) {
    report(where, e.what());
  } catch (...) {
    report(where, "unknown exception");
  }
}

// Undefined and null give an empty text, not the words "undefined" and "null"; other values are
// converted as script's String() would. The value stays the caller's, and only the engine's copy
// of the text is freed.
std::string js_text(JSCValue* v) {
  if (!v || jsc_value_is_undefined(v) || jsc_value_is_null(v)) return {};
  gchar* s = jsc_value_to_string(v);
  std::string r = s ? s : "";
  g_free(s);
  return r;
}

// The getter returns a new reference, which is released here once the text is copied. A missing
// property reads as undefined and so gives an empty text.
std::string property_text(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string r = js_text(v);
  if (v) g_object_unref(v);
  return r;
}

// A string a page may have made as long as it likes, read without
// converting more of it than a bound.
struct bounded_text {
  // May be larger than what `text` holds: callers compare it with their bound to learn whether the
  // text was cut.
  std::size_t length = 0;  // its length in UTF-16 units; 0 for no string
  std::string text;        // its first `max` units, as UTF-8
};

// The counts come from script numbers, which may be NaN, negative or infinite. The negated test
// sends NaN to 0 as well, and the cap keeps the cast in range: 3.7 gives 3, -1 gives 0, infinity
// gives 9000000000000000.
std::size_t units_of(double count) {
  if (!(count > 0)) return 0;
  return count >= 9.0e15 ? static_cast<std::size_t>(9.0e15) : static_cast<std::size_t>(count);
}

// The length is asked for first, so a huge string is never copied out whole. With max 256, a
// string of 300 units gives length 300 and its first 256 units as text. A value that is not a
// string gives length 0 and is not converted, so no toString of a page object runs.
bounded_text bounded_value(JSCValue* v, std::size_t max) {
  bounded_text r;
  if (!v || !jsc_value_is_string(v)) return r;
  JSCValue* length = jsc_value_object_get_property(v, "length");
  // A length that cannot be read counts as one above the bound, so the string is treated as too
  // long and only its head is read.
  r.length = length && jsc_value_is_number(length) ? units_of(jsc_value_to_double(length)) : max + 1;
  if (length) g_object_unref(length);
  if (r.length <= max) {
    r.text = js_text(v);
  } else {
    // The cut is made inside the engine, so only the head is turned into UTF-8.
    JSCValue* head =
        jsc_value_object_invoke_method(v, "slice", G_TYPE_INT, 0, G_TYPE_INT, static_cast<int>(max), G_TYPE_NONE);
    if (head && jsc_value_is_string(head)) r.text = js_text(head);
    if (head) g_object_unref(head);
  }
  return r;
}

bounded_text bounded_property(JSCValue* object, const char* name, std::size_t max) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  bounded_text r = bounded_value(v, max);
  if (v) g_object_unref(v);
  return r;
}

// A property that is missing or not a number counts as 0; callers that must not rely on a claimed
// count compare it with one they measure.
std::size_t count_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  const std::size_t r = v && jsc_value_is_number(v) ? units_of(jsc_value_to_double(v)) : 0;
  if (v) g_object_unref(v);
  return r;
}

// Only the boolean true passes; truthy values such as 1 or "true" do not.
bool true_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  const bool r = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
  if (v) g_object_unref(v);
  return r;
}

// What the sending script says of itself: a token, the top-frame flag and
// an origin, none of them longer than a real one can be.
constexpr std::size_t kMaxTokenUnits = 256;
constexpr std::size_t kMaxOriginUnits = 2048;

// What a script call carries through the engine as user data. It is allocated by the caller and
// freed by finish_call. `function_call` tells which finish function matches the start and how the
// value is to be read.
struct pending_call {
  std::weak_ptr<web_view::state> state;
  std::function<void(const script_result&)> done;
  bool function_call = false;
};

// Reads the answer of either kind of call. A function call returns the wrapper object made by
// call_page_function: {gone: true}, {found: false} or {found: true, value}. A plain script returns
// its last value, which is taken as text.
script_result result_of(GObject* source, GAsyncResult* res, bool function_call) {
  GError* error = nullptr;
  JSCValue* v = function_call
                    ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error)
                    : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  script_result r;
  if (error && g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
    // The script ran; only its last value (a page object) cannot be handed
    // back.
    g_error_free(error);
    // For a plain script this is success with no value. A function call has lost its wrapper
    // object, so nothing tells whether the function was found, and it counts as failed.
    r.ok = !function_call;
    if (function_call) r.error = "result not returnable";
    return r;
  }
  if (error) {
    r.error = error->message ? error->message : "script error";
    g_error_free(error);
    return r;
  }
  // The boolean is compared as text; the wrappers without this property read as empty and go on to
  // the `found` test.
  if (function_call && v && jsc_value_is_object(v) && property_text(v, "gone") == "true") {
    r.gone = true;
    r.error = "the document of the link is no longer shown";
  } else if (function_call && v && jsc_value_is_object(v)) {
    JSCValue* found = jsc_value_object_get_property(v, "found");
    const bool has = found && jsc_value_to_boolean(found);
    if (found) g_object_unref(found);
    if (has) {
      r.ok = true;
      r.value = platform::utf8_to_wide(property_text(v, "value"));
    } else {
      r.no_function = true;
      r.error = "no such function in the page";
    }
  } else {
    r.ok = true;
    r.value = platform::utf8_to_wide(js_text(v));
  }
  if (v) g_object_unref(v);
  return r;
}

// Takes ownership of the record, so it is freed on every path. The result is fetched before the
// state is tested, so the engine's operation is finished and its value released even when nobody
// wants the answer any more. With the state gone `done` is not called, which is why wait_for
// watches the state as well.
void finish_call(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<pending_call> call(static_cast<pending_call*>(data));
  const script_result r = result_of(source, res, call->function_call);
  if (call->state.expired() || !call->done) return;
  guarded("web_view::finish_call", [&] { call->done(r); });
}

// Runs the default main context until the answer comes or the view's state is gone. Timers,
// signals and handlers run meanwhile, so callers must expect the view to have changed, or to be
// deleted, on return. An answer given inside `start`, such as "no view", skips the loop.
script_result wait_for(web_view& view, const std::shared_ptr<web_view::state>& st,
                       const std::function<void(std::function<void(const script_result&)>)>& start) {
  // Shared with the callback, which the engine may keep after this wait has given up. The empty
  // optional means not answered yet.
  auto result = std::make_shared<std::optional<script_result>>();
  start([result](const script_result& r) { *result = r; });
  // A weak copy made before the loop: `st` refers to a member of the view, which a handler run by
  // the loop may delete.
  std::weak_ptr<web_view::state> alive = st;
  while (!*result && !alive.expired()) g_main_context_iteration(nullptr, TRUE);
  if (*result) return **result;
  script_result gone;
  gone.error = "the view went away";
  return gone;
}

// Compares without regard to ASCII case, so "JScript" passes and "VBScript" does not. An empty
// language counts as JavaScript.
bool is_javascript(const std::wstring& language) {
  std::string l = platform::wide_to_utf8(language);
  for (char& c : l) c = static_cast<char>(g_ascii_tolower(c));
  return l == "javascript" || l == "jscript" || l.empty();
}

}  // namespace

// The engine's callbacks; friends of web_view.
struct view_callbacks {
  static web_view* owner(gpointer data) { return static_cast<web_view::state*>(data)->owner; }

  // Returning FALSE leaves the decision to the engine; TRUE says it was made here. New-window and
  // response decisions are not offered to the handler.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    web_view* v = owner(data);
    if (!v || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !v->on_event_) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::wstring url = platform::utf8_to_wide(uri ? uri : "");
    bool cancel = false;
    // A copy, here and in the other callbacks: the handler may replace the view's handler or
    // delete the view while it runs, which would destroy the function being executed.
    auto handler = v->on_event_;
    guarded("web_view::before_navigate", [&] { handler(DISPID_BEFORENAVIGATE2, url, &cancel); });
    if (!cancel) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Reports a committed load as DISPID_NAVIGATECOMPLETE2 and a finished one as
  // DISPID_DOCUMENTCOMPLETE; started and redirected loads leave the number at 0 and are not
  // reported.
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* st = static_cast<web_view::state*>(data);
    web_view* v = st->owner;
    if (!v) return;
    if (event == WEBKIT_LOAD_STARTED) st->drop_finished = false;
    // A new document is on its way: the shown one's commands end here, so
    // the next one never calls them, not even while it loads.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) st->link.drop();
    int dispid = 0;
    if (event == WEBKIT_LOAD_COMMITTED) dispid = DISPID_NAVIGATECOMPLETE2;
    if (event == WEBKIT_LOAD_FINISHED) {
      // The engine sends the finished event after a failed load too, so for a cancelled one it is
      // swallowed here.
      if (st->drop_finished) {
        st->drop_finished = false;
        return;
      }
      dispid = DISPID_DOCUMENTCOMPLETE;
    }
    if (!dispid || !v->on_event_) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::wstring url = platform::utf8_to_wide(uri ? uri : "");
    // The old link was dropped above, before this handler runs, so a link opened by set_external
    // during DISPID_NAVIGATECOMPLETE2 belongs to the new document and stays.
    auto handler = v->on_event_;
    guarded("web_view::load_changed", [&] { handler(dispid, url, nullptr); });
  }

  // TRUE stops the signal, so the engine shows no error page; FALSE lets it show its own after the
  // handler was told.
  static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    auto* st = static_cast<web_view::state*>(data);
    // A load replaced by a newer navigation or stopped by before-navigate
    // ends without a document-complete.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      st->drop_finished = true;
      return TRUE;
    }
    web_view* v = st->owner;
    if (v && v->on_load_failed_) {
      const std::wstring uri = platform::utf8_to_wide(failing_uri ? failing_uri : "");
      std::string what = error && error->message ? error->message : "unknown error";
      // Gives the text the form "message (domain code)", so that equal messages of different error
      // domains can be told apart.
      if (error) what += std::string(" (") + g_quark_to_string(error->domain) + " " + std::to_string(error->code) + ")";
      auto handler = v->on_load_failed_;
      guarded("web_view::load_failed", [&] { handler(uri, what); });
    }
    return FALSE;
  }

  // TRUE means the dialog is dealt with and the engine shows no box. Prompts and before-unload
  // questions never reach the handler: a silent view swallows them, any other leaves them to the
  // engine.
  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    web_view* v = owner(data);
    if (!v) return FALSE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return v->silent_;
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    const unsigned box = confirm ? (ui::MB_OKCANCEL | ui::MB_ICONQUESTION) : (ui::MB_OK | ui::MB_ICONWARNING);
    // Stays empty when there is no handler, when it throws or when it gives no answer. A silent
    // view then takes Cancel, so the page's confirm() returns false; otherwise the engine's own
    // box appears.
    std::optional<int> answer;
    if (v->on_message_) {
      const std::wstring text = platform::utf8_to_wide(webkit_script_dialog_get_message(dialog));
      auto handler = v->on_message_;
      guarded("web_view::script_dialog", [&] { answer = handler(text, box); });
    }
    if (!answer) {
      if (!v->silent_) return FALSE;  // the engine's own box
      answer = ui::IDCANCEL;
    }
    if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, *answer == ui::IDOK);
    return TRUE;
  }

  // A handler that throws leaves `suppress` false, so the menu is shown.
  static gboolean context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    web_view* v = owner(data);
    if (!v || !v->on_context_menu_) return FALSE;
    bool suppress = false;
    auto handler = v->on_context_menu_;
    guarded("web_view::context_menu", [&] { suppress = handler(); });
    return suppress;
  }

  // The arguments of `list`, an array; at most external_link::kMaxArgs of
  // them, each text at most kMaxArgUnits long; `units` gets their lengths'
  // sum. Nothing is converted here.
  static std::vector<JSCValue*> arg_items(JSCValue* list, std::size_t& units) {
    std::vector<JSCValue*> items;
    units = 0;
    if (!list || !jsc_value_is_array(list)) return items;
    // The cap bounds the loop however long the page made the array. The full length is read
    // separately in script_message, so a list that is too long is still refused.
    const std::size_t n = std::min(count_property(list, "length"), external_link::kMaxArgs);
    for (std::size_t i = 0; i < n; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
      if (item && jsc_value_is_object(item)) {
        JSCValue* v = jsc_value_object_get_property(item, "v");
        if (v && jsc_value_is_string(v)) units += count_property(v, "length");
        if (v) g_object_unref(v);
      }
      // Each entry keeps its reference, which script_message releases after the conversion.
      // Entries of the wrong kind are kept too, so positions stay those of the call.
      items.push_back(item);
    }
    return items;
  }

  // Gives one argument for each item, in order. An unknown tag becomes kind `other`, whose text is
  // not read. To be called only after refusal_of_size has accepted the call, because this is where
  // the texts are copied.
  static std::vector<external_arg> call_args(const std::vector<JSCValue*>& items) {
    std::vector<external_arg> args;
    for (JSCValue* item : items) {
      external_arg arg;
      if (item && jsc_value_is_object(item)) {
        const std::string tag = bounded_property(item, "t", 1).text;
        arg.type = tag == "s"   ? external_arg::kind::text
                   : tag == "n" ? external_arg::kind::number
                   : tag == "b" ? external_arg::kind::boolean
                                : external_arg::kind::other;
        if (arg.type != external_arg::kind::other) {
          arg.text = platform::utf8_to_wide(bounded_property(item, "v", external_link::kMaxArgUnits).text);
        }
      }
      args.push_back(std::move(arg));
    }
    return args;
  }

  // A call from the sending script of the isolated world. The sender is
  // checked first; then the sizes, which the sending script measured (it
  // posts no more than the bounds) and which are measured here again; only
  // a call within them is converted.
  static void script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    // The lock keeps the state alive to the end of this function. `data` is the weak pointer that
    // create() allocated for this connection.
    std::shared_ptr<web_view::state> st = static_cast<std::weak_ptr<web_view::state>*>(data)->lock();
    if (!st || !st->owner) return;
    // Borrowed from the message, so it is not released here, unlike the values fetched from it
    // below.
    JSCValue* call = webkit_javascript_result_get_js_value(message);
    if (!call || !jsc_value_is_object(call)) return;
    external_link::sender from;
    const bounded_text token = bounded_property(call, "token", kMaxTokenUnits);
    const bounded_text origin = bounded_property(call, "origin", kMaxOriginUnits);
    // A token or origin beyond its bound is not passed on in cut form. The token becomes empty,
    // and an origin of 3000 units becomes the text "an origin of 3000 characters", which the
    // refusal can show.
    from.token = token.length <= kMaxTokenUnits ? token.text : std::string();
    from.top_frame = true_property(call, "top");
    from.origin = origin.length <= kMaxOriginUnits ? origin.text
                                                   : "an origin of " + std::to_string(origin.length) + " characters";
    // An empty text means accepted, here and for the size check further down.
    std::string why = st->link.refusal_of(from);
    // Whatever the sender, no more of the name is read than the bound (and
    // one more character, so that the log shows it cut).
    const bounded_text cmd = bounded_property(call, "cmd", external_link::kMaxNameUnits + 1);
    const std::wstring name = platform::utf8_to_wide(cmd.text);
    const auto refuse = [&](const std::string& reason) {
      guarded("web_view::external", [&] { st->link.refuse(name, reason); });
    };
    // Ends before the arguments are touched, so a refused sender causes no reading of them.
    if (!why.empty()) return refuse(why);
    JSCValue* list = jsc_value_object_get_property(call, "args");
    std::size_t units = 0;
    std::vector<JSCValue*> items = arg_items(list, units);
    // The larger of the claimed and the found count is checked, so neither can hide the other. A
    // call the sending script cut may claim 40 arguments with an empty list and counts as 40; a
    // claim of 2 with 5 in the list counts as 5. Name and text sizes are treated the same way.
    const std::size_t arg_count =
        std::max(count_property(call, "arg_count"),
                 list && jsc_value_is_array(list) ? count_property(list, "length") : std::size_t(0));
    why = external_link::refusal_of_size(std::max(cmd.length, count_property(call, "name_units")), arg_count,
                                         std::max(units, count_property(call, "arg_units")));
    std::vector<external_arg> args;
    if (why.empty()) args = call_args(items);
    // Runs for accepted and refused calls alike, so it must come before the refusal returns.
    for (JSCValue* item : items) {
      if (item) g_object_unref(item);
    }
    if (list) g_object_unref(list);
    if (!why.empty()) return refuse(why);
    // The state stays while the calls run, even when a handler destroys the
    // view.
    guarded("web_view::external", [&] { st->link.receive(from, name, std::move(args)); });
  }

  // A post straight to the page world's handler, past window.external:
  // refused, with no more of it read than the name's first characters.
  static void stray_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    std::shared_ptr<web_view::state> st = static_cast<std::weak_ptr<web_view::state>*>(data)->lock();
    if (!st || !st->owner) return;
    JSCValue* call = webkit_javascript_result_get_js_value(message);
    bounded_text cmd;
    if (call && jsc_value_is_object(call)) cmd = bounded_property(call, "cmd", external_link::kMaxNameUnits + 1);
    std::string why = "posted straight to the message handler, not through window.external";
    // The post is refused whatever its size; the check only adds a second reason when the name is
    // too long. The arguments are not looked at, hence the zeros.
    const std::string size = external_link::refusal_of_size(cmd.length, 0, 0);
    if (!size.empty()) why += "; " + size;
    guarded("web_view::external", [&] { st->link.refuse(platform::utf8_to_wide(cmd.text), why); });
  }

  // The widget goes down with its host window, so the pointer is cleared; the view's methods test
  // it and do nothing or answer "no view" from then on. The web_view object itself lives until its
  // owner deletes it.
  static void host_destroyed(web_view::state& st) {
    if (st.pending_open) g_source_remove(st.pending_open);
    st.pending_open = 0;
    if (st.owner) st.owner->view_ = nullptr;
  }

  static gboolean open_pending(gpointer data) {
    auto* st = static_cast<web_view::state*>(data);
    // Cleared before navigate2, which would otherwise remove the source that is now running. The
    // return value ends the source, so the number would be dead afterwards.
    st->pending_open = 0;
    if (st->owner) st->owner->navigate2(st->pending_url);
    return G_SOURCE_REMOVE;
  }
};

namespace {

// Whether `m` is one of the control's own keys that load the page again:
// F5, or Ctrl+R.
bool is_refresh_key(const ui::message& m) {
  if (m.id != ui::WM_KEYDOWN) return false;
  // The 0x8000 bit of the key state means the key is down now. F5 counts with or without
  // modifiers.
  return m.w == ui::VK_F5 || (m.w == 'R' && (ui::get_key_state(ui::VK_CONTROL) & 0x8000));
}

// The host window's own messages: the view follows its size, takes its own
// keys when they are forwarded to it, and is forgotten when the window goes.
class host_handler : public ui::message_handler {
 public:
  explicit host_handler(std::weak_ptr<web_view::state> st) : state_(std::move(st)) {}
  // Returns true only for a refresh key it has taken; size and destroy messages are acted on and
  // then passed on for the window's own handling.
  bool handle_message(ui::window&, unsigned msg, ui::wparam, ui::lparam lp, ui::lresult& result) override {
    auto st = state_.lock();
    if (!st || !st->owner) return false;
    if (msg == ui::WM_FORWARDMSG && lp && is_refresh_key(*reinterpret_cast<const ui::message*>(lp))) {
      st->owner->refresh();
      result = 1;  // taken: the page does not see the key
      return true;
    }
    if (msg == ui::WM_SIZE) {
      if (auto* view = static_cast<GtkWidget*>(st->owner->view_widget())) {
        // The low 16 bits are the width and the next 16 the height: 0x02580320 gives 800 by 600. A
        // GtkLayout sizes a child by its request, so the view does not follow the host without
        // this call.
        gtk_widget_set_size_request(view, static_cast<int>(lp & 0xFFFF), static_cast<int>((lp >> 16) & 0xFFFF));
      }
    } else if (msg == ui::WM_DESTROY) {
      view_callbacks::host_destroyed(*st);
    }
    return false;
  }

 private:
  std::weak_ptr<web_view::state> state_;
};

}  // namespace

// Returns null when the host window or its canvas cannot be had; the half-built view is then
// cleaned up by its destructor. The state and the host handler are made before the window, whose
// options take the handler as a raw pointer that the view must keep alive.
std::unique_ptr<web_view> web_view::create(ui::hwnd parent, const gfx::rect& bounds, const std::wstring& url,
                                           std::shared_ptr<web_session> session) {
  std::unique_ptr<web_view> v(new web_view());
  // The view holds a share of the session, so the web context stays while the view exists.
  v->session_ = session ? std::move(session) : web_session::process_session();
  v->state_ = std::make_shared<state>();
  v->state_->owner = v.get();
  v->host_handler_ = std::make_unique<host_handler>(v->state_);

  ui::window_options options;
  options.kind = ui::window_kind::child;
  options.parent = parent;
  options.bounds = bounds;
  options.title = url;
  options.handler = v->host_handler_.get();
  v->host_ = ui::create_window(options);
  ui::window* host = ui::find_local_window(v->host_);
  if (!host || !host->canvas_widget()) return nullptr;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const auto connect_message = [&](const char* name, GCallback callback) {
    const std::string signal = std::string("script-message-received::") + name;
    // Each connection owns a weak pointer of its own, deleted by the closure's notifier when the
    // connection ends. A message that arrives after the view's death then finds nothing to lock.
    g_signal_connect_data(content, signal.c_str(), callback, new std::weak_ptr<state>(v->state_),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<state>*>(data); },
                          GConnectFlags(0));
  };
  // The signal's detail holds the handler's name but not its world, so the two handlers need
  // different names to be told apart. They are connected before they are registered, so no message
  // can arrive unheard.
  connect_message(kLinkHandler, G_CALLBACK(view_callbacks::script_message));
  connect_message(kStrayHandler, G_CALLBACK(view_callbacks::stray_message));
  webkit_user_content_manager_register_script_message_handler_in_world(content, kLinkHandler, kScriptWorld);
  webkit_user_content_manager_register_script_message_handler(content, kStrayHandler);
  // Both scripts go into the top frame only, before the page's own.
  const std::string page_source = external_user_script();
  WebKitUserScript* page_script = webkit_user_script_new(
      page_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  // The content manager has its own reference by now; this gives up ours, as is done for the
  // second script and, once the view exists, for the manager.
  webkit_user_script_unref(page_script);
  const std::string link_source = link_user_script();
  WebKitUserScript* link_script = webkit_user_script_new_for_world(
      link_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kScriptWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, link_script);
  webkit_user_script_unref(link_script);
  // The default is to log refusals; the view's set_refusal_handler replaces it.
  v->state_->link.set_refusal_handler([](const std::wstring& name, const std::string& why) {
    report("web_view::external", "refused " + platform::wide_to_utf8(name) + ": " + why);
  });
  // Context and content manager can be set only while the widget is being constructed, so both are
  // passed here.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            static_cast<WebKitWebContext*>(v->session_->context()),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  v->view_ = view;
  // These five connections get the raw state pointer, so the state has to outlive them; that is
  // why the destructor destroys the host window first.
  g_signal_connect(view, "decide-policy", G_CALLBACK(view_callbacks::decide_policy), v->state_.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(view_callbacks::load_changed), v->state_.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(view_callbacks::load_failed), v->state_.get());
  g_signal_connect(view, "script-dialog", G_CALLBACK(view_callbacks::script_dialog), v->state_.get());
  g_signal_connect(view, "context-menu", G_CALLBACK(view_callbacks::context_menu), v->state_.get());
  gtk_widget_set_size_request(view, bounds.width(), bounds.height());
  gtk_layout_put(GTK_LAYOUT(host->canvas_widget()), view, 0, 0);
  gtk_widget_show(view);
  host->show(ui::SW_SHOW);

  if (!url.empty()) {
    v->state_->pending_url = url;
    // The load starts only when the main loop runs, so the caller can still set its handlers on
    // the returned view and miss no event. A navigate2 before then cancels it.
    v->state_->pending_open = g_idle_add(view_callbacks::open_pending, v->state_.get());
  }
  return v;
}

web_view::~web_view() {
  // Comes first, while `owner` is still set, so that the window's destroy message can reach
  // host_destroyed. The source is checked again below for the case where that message did not
  // arrive.
  destroy_window();
  if (state_) {
    if (state_->pending_open) g_source_remove(state_->pending_open);
    state_->pending_open = 0;
    // Tells a callback that still holds the state, such as a page call whose handler deleted this
    // view, that the view is gone.
    state_->owner = nullptr;
  }
}

bool web_view::is_window() const { return host_ && ui::is_window(host_); }

// Can be called again, or after the window was closed from elsewhere: the window is destroyed only
// if it still exists.
void web_view::destroy_window() {
  if (is_window()) ui::destroy_window(host_);
  view_ = nullptr;
}

// Moves the host only; the view inside takes its new size from the host's WM_SIZE.
void web_view::move(int x, int y, int width, int height, bool repaint) {
  if (ui::window* w = ui::find_local_window(host_)) w->move(x, y, width, height, repaint);
}

void web_view::navigate2(const std::wstring& url) {
  // An explicit navigation replaces the queued creation URL; otherwise the idle source would load
  // the old address over it.
  if (state_->pending_open) {
    g_source_remove(state_->pending_open);
    state_->pending_open = 0;
  }
  if (!view_) return;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), platform::wide_to_utf8(url).c_str());
}

void web_view::refresh() {
  // Without an address nothing has been loaded yet, for example before the creation URL is opened,
  // and there is nothing to reload.
  if (!view_ || !webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_))) return;
  webkit_web_view_reload(WEBKIT_WEB_VIEW(view_));
}

std::wstring web_view::location_url() const {
  if (!view_) return {};
  const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_));
  return platform::utf8_to_wide(uri ? uri : "");
}

bool web_view::busy() const { return view_ && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view_)); }

// Opens a link for the shown document and returns its id, which call_link_function wants back. The
// link is opened and given its commands before the reply key and token are read for the scripts. A
// load that starts or commits later drops it, so this has to be called again for each new
// document.
std::uint64_t web_view::set_external(std::vector<std::wstring> names, external_handler on_call) {
  external_link& link = state_->link;
  const std::uint64_t id = link.open(platform::wide_to_utf8(location_url()));
  link.set_commands(names, [on_call](const std::wstring& name, const std::vector<external_arg>& args) {
    if (on_call) guarded("web_view::external", [&] { on_call(name, args); });
  });
  // Without a view the link is open but there is no document to tell.
  if (!view_) return id;
  // The shown document learns its names, its answer key and, in the
  // isolated world, its token.
  const std::string update = external_names_update(names, link.reply_key());
  // A null world name means the page's own world; the token below goes to kScriptWorld, out of the
  // page's sight. Neither script's result is waited for.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), update.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  const std::string token = link_token_update(link.token());
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), token.c_str(), -1, kScriptWorld, nullptr, nullptr,
                                      nullptr, nullptr);
  return id;
}

std::uint64_t web_view::external_link_id() const { return state_->link.id(); }

void web_view::set_refusal_handler(refusal_handler h) { state_->link.set_refusal_handler(std::move(h)); }

namespace {

// Calls window[fn] with the arguments; with a non-empty key only in the
// document whose window.external holds that answer key.
void call_page_function(WebKitWebView* view, const std::string& key, const std::wstring& name,
                        const std::vector<std::wstring>& args, pending_call* call) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a{sv}"));
  // The engine takes parameters as a dictionary, so the list travels under its indexes and the
  // script rebuilds it in order: "a", "b" become {"0": "a", "1": "b"} and then ["a", "b"] again.
  // As data rather than script text, the arguments need no escaping.
  for (std::size_t i = 0; i < args.size(); ++i) {
    g_variant_builder_add(&list, "{sv}", std::to_string(i).c_str(),
                          g_variant_new_string(platform::wide_to_utf8(args[i]).c_str()));
  }
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&all, "{sv}", "fn", g_variant_new_string(platform::wide_to_utf8(name).c_str()));
  g_variant_builder_add(&all, "{sv}", "key", g_variant_new_string(key.c_str()));
  g_variant_builder_add(&all, "{sv}", "args", g_variant_builder_end(&list));
  // The key is checked before the function is looked up, so a document that does not hold it has
  // none of its functions called. The result is made a string in the page, because an arbitrary
  // page object could not be handed back. result_of reads these property names, so both must
  // change together.
  static const char body[] =
      "const x = window.__velmora_external;"
      "if (key !== '' && !(x && x.owns(key))) return {gone: true};"
      "const f = window[fn];"
      "if (typeof f !== 'function') return {found: false};"
      "const a = [];"
      "for (let i = 0; i < Object.keys(args).length; i++) a.push(args[String(i)]);"
      "const r = f.apply(window, a);"
      "return {found: true, value: r === undefined || r === null ? '' : String(r)};";
  // `call` passes to finish_call, which frees it.
  webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_builder_end(&all), nullptr, nullptr, nullptr,
                                                 finish_call, call);
}

}  // namespace

void web_view::call_function(const std::wstring& name, const std::vector<std::wstring>& args,
                             std::function<void(const script_result&)> done) {
  // Here `done` runs before this method returns; with a view it runs later, from the main loop.
  // Callers must cope with both.
  if (!view_) {
    script_result r;
    r.error = "no view";
    if (done) guarded("web_view::call_function", [&] { done(r); });
    return;
  }
  call_page_function(WEBKIT_WEB_VIEW(view_), "", name, args, new pending_call{state_, std::move(done), true});
}

// The link is checked twice: its id here, and its reply key in the page when the script runs,
// since another document may have taken over in between.
void web_view::call_link_function(std::uint64_t link, const std::wstring& name, const std::vector<std::wstring>& args,
                                  std::function<void(const script_result&)> done) {
  if (!view_ || link == 0 || link != state_->link.id()) {
    script_result r;
    // `gone` means that the document changed under a living view; without a view only the error
    // text is set.
    r.gone = view_ != nullptr;
    r.error = view_ ? "the document of the link is no longer shown" : "no view";
    if (done) guarded("web_view::call_link_function", [&] { done(r); });
    return;
  }
  call_page_function(WEBKIT_WEB_VIEW(view_), state_->link.reply_key(), name, args,
                     new pending_call{state_, std::move(done), true});
}

script_result web_view::call_link_function_wait(std::uint64_t link, const std::wstring& name,
                                                const std::vector<std::wstring>& args) {
  // The arguments are captured by reference, which holds because wait_for runs this function
  // before it starts to wait.
  return wait_for(*this, state_, [&](std::function<void(const script_result&)> done) {
    call_link_function(link, name, args, std::move(done));
  });
}

script_result web_view::call_function_wait(const std::wstring& name, const std::vector<std::wstring>& args) {
  return wait_for(*this, state_,
                  [&](std::function<void(const script_result&)> done) { call_function(name, args, std::move(done)); });
}

// Runs `code` in the page's own world and gives its last value as text. A missing view or a
// language other than JavaScript is answered at once, before this method returns.
void web_view::run_script(const std::wstring& code, const std::wstring& language,
                          std::function<void(const script_result&)> done) {
  if (!view_ || !is_javascript(language)) {
    script_result r;
    r.error = view_ ? "unsupported script language" : "no view";
    if (done) guarded("web_view::run_script", [&] { done(r); });
    return;
  }
  // `false` makes result_of use the finish function that belongs to evaluate_javascript and take
  // the value as it is, without a wrapper object.
  auto* call = new pending_call{state_, std::move(done), false};
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), platform::wide_to_utf8(code).c_str(), -1, nullptr,
                                      nullptr, nullptr, finish_call, call);
}

script_result web_view::run_script_wait(const std::wstring& code, const std::wstring& language) {
  return wait_for(*this, state_,
                  [&](std::function<void(const script_result&)> done) { run_script(code, language, std::move(done)); });
}

}  // namespace platform::webctl
