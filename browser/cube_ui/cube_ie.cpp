/*
 * Hosts the web view and passes its events on as signals. create makes the view and then hooks its
 * callbacks; from there an event goes through on_event, which picks the signal by dispid and emits
 * it under call_proc. Before create, destroy_window does nothing and the calls that answer an
 * HRESULT give E_FAIL.
 */
#include "browser/cube_ui/cube_ie.h"

#include "common/err_hander.h"
#include "platform/context/xlogger.h"
#include "platform/text.h"

namespace cube_ui {

cube_ie::~cube_ie() { destroy_window(); }

bool cube_ie::create(platform::ui::hwnd parent, const platform::gfx::rect& bounds, const std::wstring& url,
                     std::shared_ptr<platform::webctl::web_session> session) {
  view_ = platform::webctl::web_view::create(parent, bounds, url, std::move(session));
  if (!view_) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"no web control in the host window";
    return false;
  }
  // The callback keeps `this`, which stays valid because a cube_ie can be neither copied nor
  // moved; the event's bool is left unwritten.
  view_->set_event_handler([this](int dispid, const std::wstring& u, bool*) { on_event(dispid, u); });
  view_->set_load_failure_handler([](const std::wstring& uri, const std::string& error) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"page load failed: " << uri << L": " << platform::utf8_to_wide(error);
  });
  view_->set_refusal_handler([](const std::wstring& name, const std::string& why) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"refused page command " << name << L": " << platform::utf8_to_wide(why);
  });
  return true;
}

void cube_ie::destroy_window() {
  if (view_) view_->destroy_window();
}

HRESULT cube_ie::navigate2(const std::wstring& url) {
  // destroy_window leaves view_ set, so a non-null view alone does not prove that there is a
  // window to navigate.
  if (!view_ || !view_->is_window()) return E_FAIL;
  view_->navigate2(url);
  return S_OK;
}

HRESULT cube_ie::put_silent(bool silent) {
  if (!view_) return E_FAIL;
  view_->put_silent(silent);
  return S_OK;
}

void cube_ie::on_event(int dispid, const std::wstring& url) {
  event_signal* signal = dispid == platform::webctl::DISPID_DOCUMENTCOMPLETE    ? &document_complete
                         : dispid == platform::webctl::DISPID_NAVIGATECOMPLETE2 ? &navigate_complete
                         : dispid == platform::webctl::DISPID_BEFORENAVIGATE2   ? &before_navigate
                                                                                : nullptr;
  if (!signal) return;
  // One VARIANT serves all slots of the signal. It is cleared after call_proc, which catches what
  // a slot throws, so the string is freed then too.
  VARIANT u = platform::bstr_variant(url);
  orvia::err_hander::call_proc([&] { (*signal)(this, &u); }, ::log_ins(log_def::main_log));
  VariantClear(&u);
}

}  // namespace cube_ui
