/*
 * Keeps the page's command table and answers dispatch calls on it. reg_cmd enters a command in
 * both maps under one dispid; GetIDsOfNames goes from name to dispid through by_name_, and Invoke
 * from dispid to the handler's signal through by_dispid_. Both maps must therefore hold the same
 * commands, or a name would resolve to a dispid that Invoke silently ignores.
 */
#include "browser/cube_ui/ie_cmd_socket.h"

#include "common/err_hander.h"
#include "platform/context/xlogger.h"
#include "platform/text.h"

namespace cube_ui {

namespace {
DISPID g_next_dispid = 1;
}  // namespace

DISPID ie_cmd_socket::next_dispid() { return g_next_dispid; }

HRESULT ie_cmd_socket::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT ie_cmd_socket::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  HRESULT answer = S_OK;
  for (UINT i = 0; i < count; ++i) {
    // A null name is looked up as the empty string.
    const std::wstring name = names[i] ? platform::utf16_to_wide(names[i]) : std::wstring();
    ids[i] = dispid_of(name);
    if (ids[i] == DISPID_UNKNOWN) answer = DISP_E_UNKNOWNNAME;
  }
  return answer;
}

HRESULT ie_cmd_socket::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                              UINT* arg_error) {
  if (id == DISPID_AMBIENT_DLCONTROL && result) {
    VariantClear(result);
    result->vt = VT_I4;
    result->lVal = 112;  // images, videos and background sounds
  }
  // The ambient request falls through to here as well. Its dispid is negative while registered
  // ones count up from 1, so it finds nothing and ends with S_OK.
  const auto found = by_dispid_.find(id);
  if (found == by_dispid_.end()) return S_OK;
  if ((flags & DISPATCH_PROPERTYGET) && result) {
    VariantClear(result);
    result->vt = VT_BOOL;
    result->boolVal = 1;
  }
  // With both flags set, the true stored above is later replaced by "OK".
  if (!(flags & DISPATCH_METHOD)) return S_OK;

  // The parameters arrive last first.
  std::vector<std::wstring> args;
  const UINT n = params && params->rgvarg ? params->cArgs : 0;
  // For a call f(a, b) the array is b, a, and walking down from index 1 yields a, b. If b is
  // refused, the log says argument 2 while arg_error gets the array index 0.
  for (UINT i = n; i-- > 0;) {
    std::wstring text;
    if (!platform::variant_script_text(params->rgvarg[i], text)) {
      if (arg_error) *arg_error = i;
      XLOG_ERR(::log_ins(log_def::main_log))
          << L"refused: argument " << (n - i) << L" of " << found->second.name << L" is no text";
      return DISP_E_TYPEMISMATCH;
    }
    args.push_back(std::move(text));
  }
  // This copy keeps the signal alive while the handler runs, whatever happens to the table entry.
  const std::shared_ptr<cmd_signal> signal = found->second.signal;
  orvia::err_hander::call_proc([&] { (*signal)(&args); }, ::log_ins(log_def::main_log));
  // The page gets "OK" even when the handler threw, since call_proc keeps the exception in.
  if (result) {
    VARIANT ok = platform::bstr_variant(L"OK");
    VariantCopy(result, &ok);
    VariantClear(&ok);
  }
  return S_OK;
}

void ie_cmd_socket::reg_cmd(const std::wstring& name, const cmd_handler& handler) {
  const DISPID id = g_next_dispid++;
  if (by_name_.count(name)) return;
  auto signal = std::make_shared<cmd_signal>();
  signal->connect(handler);
  by_name_.emplace(name, id);
  by_dispid_.emplace(id, entry{id, name, std::move(signal)});
}

std::vector<std::wstring> ie_cmd_socket::names() const {
  std::vector<std::wstring> out;
  for (const auto& e : by_name_) out.push_back(e.first);
  return out;
}

DISPID ie_cmd_socket::dispid_of(const std::wstring& name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? DISPID_UNKNOWN : found->second;
}

}  // namespace cube_ui
