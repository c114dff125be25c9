/*
 * Implements a counted UI handler around a command socket it owns. QueryInterface gives out the
 * handler or its embedded message-box face, and both work on the same count.
 */
#include "browser/cube_ui/op_support_plugin.h"

#include "platform/text.h"
#include "platform/ui/message_box.h"

namespace cube_ui {

op_support_plugin::op_support_plugin() : socket_(new ie_cmd_socket()) {}

// Pointers given out by GetExternal hold no count, so they are invalid from here on.
op_support_plugin::~op_support_plugin() { delete socket_; }

HRESULT op_support_plugin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown) {
    *out = static_cast<IDocHostUIHandler*>(this);
  } else if (iid == IID_IDocHostShowUI) {
    *out = static_cast<IDocHostShowUI*>(&show_ui_);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG op_support_plugin::AddRef() { return static_cast<ULONG>(++count_); }

ULONG op_support_plugin::Release() {
  // The count is copied to a local because no member may be touched after `delete this`; the
  // virtual destructor makes that delete right for derived handlers too.
  const LONG left = --count_;
  if (left <= 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

HRESULT op_support_plugin::ShowContextMenu(DWORD, const void*, IUnknown*, IDispatch*) { return E_NOTIMPL; }

HRESULT op_support_plugin::GetExternal(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = socket_;
  return S_OK;
}

HRESULT op_support_plugin::ShowMessage(platform::ui::hwnd, LPOLESTR text, LPOLESTR, DWORD type, LPOLESTR, DWORD,
                                       platform::ui::lresult* result) {
  // A null text still shows a box, with an empty body.
  const std::wstring body = text ? platform::utf16_to_wide(text) : std::wstring();
  const int answer = platform::ui::message_box(0, body, L"max say:", type);
  if (result) *result = answer;
  return S_OK;
}

// The link's menu callback compares with S_OK, so it returns true here and false for the base's
// E_NOTIMPL.
HRESULT ie_extend_plugin::ShowContextMenu(DWORD, const void*, IUnknown*, IDispatch*) { return S_OK; }

}  // namespace cube_ui
