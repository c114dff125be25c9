// The document's host UI handler: hands the page its external object (the
// command socket, owned by the handler), shows the page's alert and confirm
// boxes with the caption "max say:" and leaves every other decision to the
// control. ie_extend_plugin, the one the controllers create, also takes the
// context menu away.
//
// Reference counted: created with a count of 0; Release deletes it when the
// count drops to 0 or below. Thread-safety: GUI thread only.
#pragma once

#include "browser/cube_ui/doc_host_ui.h"
#include "browser/cube_ui/ie_cmd_socket.h"

namespace cube_ui {

class op_support_plugin : public IDocHostUIHandler {
 public:
  op_support_plugin();
  op_support_plugin(const op_support_plugin&) = delete;
  op_support_plugin& operator=(const op_support_plugin&) = delete;

  // IUnknown: the handler; IDocHostShowUI: its message-box face.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // E_NOTIMPL: the control shows its own menu.
  HRESULT ShowContextMenu(DWORD id, const void* point, IUnknown* command_target, IDispatch* object) override;
  HRESULT GetHostInfo(void*) override { return E_NOTIMPL; }
  HRESULT ShowUI(DWORD, void*, void*, void*, void*) override { return E_NOTIMPL; }
  HRESULT HideUI() override { return E_NOTIMPL; }
  HRESULT UpdateUI() override { return E_NOTIMPL; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT ResizeBorder(const void*, void*, BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(void*, const GUID*, DWORD) override { return E_NOTIMPL; }
  HRESULT GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
  HRESULT GetDropTarget(void*, void**) override { return E_NOTIMPL; }
  // The command socket, S_OK; no reference is added (the socket counts none).
  HRESULT GetExternal(IDispatch** out) override;
  HRESULT TranslateUrl(DWORD, LPOLESTR, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT FilterDataObject(void*, void**) override { return E_NOTIMPL; }

  // IDocHostShowUI: a modal box with no owner, the page's text, the caption
  // "max say:" and the page's type; its answer goes to `result`; S_OK.
  HRESULT ShowMessage(platform::ui::hwnd window, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR help_file,
                      DWORD help_context, platform::ui::lresult* result);
  HRESULT ShowHelp(platform::ui::hwnd, LPOLESTR, UINT, DWORD, const void*, IDispatch*) { return E_NOTIMPL; }

  ie_cmd_socket& socket() { return *socket_; }

 protected:
  virtual ~op_support_plugin();

 private:
  // The IDocHostShowUI face, forwarding to the handler.
  struct show_ui_face : IDocHostShowUI {
    explicit show_ui_face(op_support_plugin& o) : owner(o) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return owner.QueryInterface(iid, out); }
    ULONG AddRef() override { return owner.AddRef(); }
    ULONG Release() override { return owner.Release(); }
    HRESULT ShowMessage(platform::ui::hwnd w, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR help_file,
                        DWORD help_context, platform::ui::lresult* result) override {
      return owner.ShowMessage(w, text, caption, type, help_file, help_context, result);
    }
    HRESULT ShowHelp(platform::ui::hwnd w, LPOLESTR file, UINT command, DWORD data, const void* point,
                     IDispatch* object) override {
      return owner.ShowHelp(w, file, command, data, point, object);
    }
    op_support_plugin& owner;
  };

  LONG count_ = 0;
  ie_cmd_socket* socket_;  // owned
  show_ui_face show_ui_{*this};
};

// The handler of the browser's pages: no context menu at all.
class ie_extend_plugin : public op_support_plugin {
 public:
  // S_OK: the menu is not shown.
  HRESULT ShowContextMenu(DWORD id, const void* point, IUnknown* command_target, IDispatch* object) override;
};

}  // namespace cube_ui
