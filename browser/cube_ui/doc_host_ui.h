// The two interfaces through which a document asks its host for UI
// decisions: IDocHostUIHandler (context menu, external object, ...) and
// IDocHostShowUI (the page's message boxes). Slots in their published
// order; parameter types the web control layer has no use for are opaque.
#pragma once

#include "platform/com/interfaces.h"
#include "platform/ui/messages.h"

namespace cube_ui {

inline constexpr IID IID_IDocHostUIHandler = {
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
inline constexpr IID IID_IDocHostShowUI = {
    0xC4D244B0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};

struct IDocHostUIHandler : IUnknown {
  virtual HRESULT ShowContextMenu(DWORD id, const void* point, IUnknown* command_target, IDispatch* object) = 0;
  virtual HRESULT GetHostInfo(void* info) = 0;
  virtual HRESULT ShowUI(DWORD id, void* active_object, void* command_target, void* frame, void* doc_window) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(const void* border, void* ui_window, BOOL frame_window) = 0;
  virtual HRESULT TranslateAccelerator(void* message, const GUID* group, DWORD command) = 0;
  virtual HRESULT GetOptionKeyPath(LPOLESTR* key, DWORD reserved) = 0;
  virtual HRESULT GetDropTarget(void* drop_target, void** out) = 0;
  virtual HRESULT GetExternal(IDispatch** out) = 0;
  virtual HRESULT TranslateUrl(DWORD translate, LPOLESTR url, LPOLESTR* out) = 0;
  virtual HRESULT FilterDataObject(void* object, void** out) = 0;
};

struct IDocHostShowUI : IUnknown {
  virtual HRESULT ShowMessage(platform::ui::hwnd window, LPOLESTR text, LPOLESTR caption, DWORD type,
                              LPOLESTR help_file, DWORD help_context, platform::ui::lresult* result) = 0;
  virtual HRESULT ShowHelp(platform::ui::hwnd window, LPOLESTR help_file, UINT command, DWORD data, const void* point,
                           IDispatch* object) = 0;
};

}  // namespace cube_ui
