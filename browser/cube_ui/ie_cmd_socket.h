// The page's external object: a dispatch object with a table of named
// commands. The page calls window.external.NAME(text, ...); the name is
// looked up (GetIDsOfNames) and the command's handler runs with the
// arguments in the page's order (Invoke), answering "OK".
//
// Dispids come from one process-wide counter that starts at 1 and grows at
// every registration attempt, so a command gets a new dispid in every
// document and a dispid kept from an earlier document finds nothing.
// The socket counts no references: AddRef and Release answer 1 and never
// free it; its owner (the UI handler) deletes it.
// Thread-safety: GUI thread only (the counter and the table are touched only
// there).
#pragma once

#include <boost/signals2/signal.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace cube_ui {

class ie_cmd_socket : public IDispatch {
 public:
  using cmd_signal = boost::signals2::signal<void(std::vector<std::wstring>*)>;
  using cmd_handler = cmd_signal::slot_type;

  ie_cmd_socket() = default;
  ie_cmd_socket(const ie_cmd_socket&) = delete;
  ie_cmd_socket& operator=(const ie_cmd_socket&) = delete;
  virtual ~ie_cmd_socket() = default;

  // IUnknown and IDispatch give the socket; anything else E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Each name's dispid; an unknown name gets DISPID_UNKNOWN and makes the
  // call answer DISP_E_UNKNOWNNAME (the others are still resolved).
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  // DISPID_AMBIENT_DLCONTROL fills the result with VT_I4 112; an unknown
  // dispid answers S_OK doing nothing; a property get answers VT_BOOL true;
  // a method call runs the handler with the arguments in call order and
  // answers "OK". Arguments that are not text are given their script text
  // (numbers, booleans); any other type refuses the call with
  // DISP_E_TYPEMISMATCH (arg_error names it) and the handler does not run.
  // Nothing the handler throws leaves Invoke: it is logged.
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override;

  // Adds the command with the next dispid; a name already in the table
  // keeps its first handler. The counter grows either way.
  void reg_cmd(const std::wstring& name, const cmd_handler& handler);
  // The names in the table, in name order.
  std::vector<std::wstring> names() const;
  // The dispid of `name`, or DISPID_UNKNOWN.
  DISPID dispid_of(const std::wstring& name) const;

  // The process-wide counter's next value.
  static DISPID next_dispid();

 private:
  struct entry {
    DISPID dispid;
    std::wstring name;
    std::shared_ptr<cmd_signal> signal;
  };
  // The table's two unique indexes: by name and by dispid.
  std::map<std::wstring, DISPID> by_name_;
  std::map<DISPID, entry> by_dispid_;
};

}  // namespace cube_ui
