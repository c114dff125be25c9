/*
 * Ties a document's UI handler to the web view and carries calls both ways. From the page, the
 * view's callbacks reach the handler's message box, context menu and external object, the last
 * through dispatch_external. Towards the page, invoid_js and exec_script wait for the view's
 * result and turn a failure into an exception. publish_commands stores in link_ the value that
 * invoid_js passes back, which is how a call meant for a replaced document is told apart.
 */
#include "browser/cube_ui/html_doc_cooperate.h"

#include <cerrno>
#include <cwchar>

#include "common/orvia_err.h"
#include "platform/context/xlogger.h"
#include "platform/text.h"
#include "platform/webctl/external_link.h"

namespace cube_ui {

namespace {

// A counted reference for the control's callbacks.
std::shared_ptr<op_support_plugin> hold(op_support_plugin* handler) {
  // This AddRef is paired with the deleter's Release, so all copies of the pointer share one
  // counted reference, and the handler lives as long as a callback holds a copy, even after the
  // link is gone.
  handler->AddRef();
  return std::shared_ptr<op_support_plugin>(handler, [](op_support_plugin* h) { h->Release(); });
}

// The designed errors carry the designed expression, function and line.
template <typename Err>
[[noreturn]] void raise(const Err& err, const char* function, const char* expression, int line) {
  throw err << orvia::tag_express(expression) << orvia::tag_function(function) << orvia::tag_line(line);
}
const char kInvoidJs[] = "cube_ui::html_doc_cooperate::invoid_js";

VARIANT argument_variant(const platform::webctl::external_arg& arg) {
  using kind = platform::webctl::external_arg::kind;
  VARIANT v;
  VariantInit(&v);
  switch (arg.type) {
    case kind::text:
      return platform::bstr_variant(arg.text);
    case kind::number:
      v.vt = VT_R8;
      // Text that does not begin with a number gives 0.0 rather than an error.
      v.dblVal = std::wcstod(arg.text.c_str(), nullptr);
      return v;
    case kind::boolean:
      v.vt = VT_BOOL;
      v.boolVal = arg.text == L"true" ? VARIANT_TRUE : VARIANT_FALSE;
      return v;
    case kind::other:
      // The value stays VT_EMPTY but still takes its place in the argument list; the socket then
      // refuses the whole call because of its type.
      return v;
  }
  return v;
}

// A page's call of window.external.NAME(...), through the handler's
// external object as the control of the design makes it.
void dispatch_external(op_support_plugin& handler, const std::wstring& name,
                       const std::vector<platform::webctl::external_arg>& args) {
  // GetExternal lends the socket without adding a reference, so nothing is released here. The
  // handler must stay alive through the call, which the callback's held pointer ensures.
  IDispatch* external = nullptr;
  if (FAILED(handler.GetExternal(&external)) || !external) return;
  std::u16string name16 = platform::wide_to_utf16(name);
  LPOLESTR names[] = {name16.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"unknown page command: "
                                           << platform::webctl::external_link::cut_name(name);
    return;
  }
  std::vector<VARIANT> values;
  // Dispatch arguments travel last first: for NAME(a, b) the vector holds b, a, and the socket's
  // Invoke turns them round again.
  for (auto it = args.rbegin(); it != args.rend(); ++it) values.push_back(argument_variant(*it));
  DISPPARAMS params{values.empty() ? nullptr : values.data(), nullptr, static_cast<UINT>(values.size()), 0};
  VARIANT result;
  VariantInit(&result);
  UINT arg_error = static_cast<UINT>(-1);
  external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &arg_error);
  // The answer is dropped, but it and the argument strings belong to this function and must be
  // freed here.
  VariantClear(&result);
  for (VARIANT& v : values) VariantClear(&v);
}

}  // namespace

html_doc_cooperate::html_doc_cooperate(cube_ie& ie, op_support_plugin* handler) : ie_(ie), handler_(handler) {
  // A new handler has a count of 0. The link must take its reference before hold makes a temporary
  // one, whose release would otherwise bring the count back to 0 and delete the handler.
  handler_->AddRef();
  platform::webctl::web_view* view = ie_.control();
  // Without a control the link still owns its handler and reg_cmd still fills the socket; just
  // nothing is published.
  if (!view) return;
  // SetUIHandler: the page's boxes, menu and external object go to the
  // handler from now on.
  auto held = hold(handler_);
  view->set_message_handler([held](const std::wstring& text, unsigned type) -> std::optional<int> {
    IDocHostShowUI* show = nullptr;
    // The message-box face shares the handler's count, so success here adds a reference that
    // show->Release gives back. An empty optional means the handler gave no answer.
    if (FAILED(held->QueryInterface(IID_IDocHostShowUI, reinterpret_cast<void**>(&show)))) return std::nullopt;
    std::u16string text16 = platform::wide_to_utf16(text);
    platform::ui::lresult answer = 0;
    const HRESULT hr = show->ShowMessage(0, text16.data(), nullptr, type, nullptr, 0, &answer);
    show->Release();
    if (hr != S_OK) return std::nullopt;
    return static_cast<int>(answer);
  });
  view->set_context_menu_handler([held] { return held->ShowContextMenu(0, nullptr, nullptr, nullptr) == S_OK; });
  // Needed even while the socket has no commands, because it also sets link_ for invoid_js.
  publish_commands();
}

html_doc_cooperate::~html_doc_cooperate() { handler_->Release(); }

void html_doc_cooperate::publish_commands() {
  platform::webctl::web_view* view = ie_.control();
  if (!view) return;
  auto held = hold(handler_);
  // names() is a snapshot, so the whole list is handed over again after a registration, and link_
  // takes the value returned for the new list.
  link_ = view->set_external(handler_->socket().names(),
                     [held](const std::wstring& name, const std::vector<platform::webctl::external_arg>& args) {
                       dispatch_external(*held, name, args);
                     });
}

void html_doc_cooperate::reg_cmd(const std::wstring& name, boost::function<void(std::vector<std::wstring>*)> handler) {
  handler_->socket().reg_cmd(name, handler);
  publish_commands();
}

void html_doc_cooperate::invoid_js(const std::wstring& name, std::vector<std::wstring>* args) {
  platform::webctl::web_view* view = ie_.control();
  if (!view || !view->is_window()) {
    const unsigned long last_error = static_cast<unsigned long>(errno);
    raise(orvia::run_err(L"cant't load java script") << orvia::tag_errno(last_error), kInvoidJs,
          "_doc->get_Script(&script)", 23);
  }
  const std::vector<std::wstring> none;
  // A null `args` counts as no arguments. Of the result's flags, gone and no_function are tested
  // before ok so that they keep their own errors; what else fails becomes "JS error!".
  const platform::webctl::script_result r = view->call_link_function_wait(link_, name, args ? *args : none);
  if (r.gone) {
    // Another document is on its way or shown: its script is not this link's.
    raise(orvia::run_err(L"cant't load java script") << orvia::tag_errno(0), kInvoidJs, "_doc->get_Script(&script)",
          23);
  }
  if (r.no_function) {
    raise(orvia::logic_err(L"invoid_js error!"), kInvoidJs,
          "script->GetIDsOfNames(IID_NULL,&fun_name_s,1, LOCALE_SYSTEM_DEFAULT,&funid)", 28);
  }
  if (!r.ok) {
    raise(orvia::run_err(L"JS error!"), kInvoidJs,
          "script->Invoke(funid,IID_NULL,0, DISPATCH_METHOD,&dispparams, &varRet,&excepInfo,&nArgErr)", 54);
  }
}

void html_doc_cooperate::exec_script(const std::wstring& code, const std::wstring& language) {
  platform::webctl::web_view* view = ie_.control();
  // Unlike invoid_js, this passes no link_, so the call does not say which document it is meant
  // for.
  const platform::webctl::script_result r =
      view ? view->run_script_wait(code, language) : platform::webctl::script_result{};
  if (!r.ok) {
    raise(orvia::orvia_err(), "cube_ui::html_doc_cooperate::exec_script",
          "html_win->execScript(bstr_t(code.c_str()),bstr_t(language.c_str()),&ret)", 86);
  }
}

std::shared_ptr<html_doc_cooperate> make_doc_cooperate(cube_ie& ie) {
  // The link's constructor takes the first reference to the new handler, so there is none to give
  // back here.
  return std::make_shared<html_doc_cooperate>(ie, new ie_extend_plugin());
}

}  // namespace cube_ui
