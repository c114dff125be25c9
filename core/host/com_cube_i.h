// The contract between the platform and a cube: what a cube library must
// offer and what the platform hands it. Cube authors build against this
// header alone.
//
// A cube is an in-process COM server: a shared library that exports, with C
// linkage, DllGetClassObject. For CLSID_com_cube it hands out a class
// factory (IID_IClassFactory) whose CreateInstance (no outer object) yields
// an object answering IID_Icom_cube. Slots 0-2 of Icom_cube are IUnknown's,
// slots 3-6 are IDispatch's (never called by the platform: a cube may answer
// E_NOTIMPL there), the cube's own methods follow in slots 7-15.
//
// Every cube method returns a 32-bit status: 0 is success, every other
// value (positive ones too) is failure. Each ends with `err`, a buffer the
// cube may write an error text into (UTF-16, terminator included), and
// `err_len`, the buffer's capacity in bytes when called; the cube may store
// the number of bytes it wrote there. The platform passes a zero-filled
// buffer of 1024 bytes and does not read it back.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/interfaces.h"
#include "platform/winmsg/gdi_types.h"
#include "platform/winmsg/window_types.h"

namespace orvia {

// The four message ids a cube's box hands to the cube. A host command with
// `active_id` activates the cube, `unload_id` asks for its removal,
// `reserved_id` is handed out and never bound, `close_id` closes the cube's
// active window.
struct cube_ctrl {
  std::int32_t active_id = 0;
  std::int32_t unload_id = 0;
  std::int32_t reserved_id = 0;
  std::int32_t close_id = 0;
};

namespace ctrl_args {
// Filled by the cube's run_conf. 2: activate right after loading; 3:
// activate on load only while the platform has not reloaded its cubes; any
// other value: do not activate on load.
enum active_t : std::int32_t { no_active = 0, active_on_load = 2, active_on_first_load = 3 };
// How the cube shows its active window; the platform itself passes only 2.
enum show_cmd_t : std::int32_t { show_normal = 2 };
// Filled by the cube, not read by the platform.
enum msg_pass_t : std::int32_t { no_msg_pass = 0 };
}  // namespace ctrl_args

}  // namespace orvia

// {BBFF107E-3BB4-4B1F-86E9-887EB9D34C50}
inline constexpr CLSID CLSID_com_cube = {0xBBFF107E, 0x3BB4, 0x4B1F, {0x86, 0xE9, 0x88, 0x7E, 0xB9, 0xD3, 0x4C, 0x50}};
// {118F6B26-5CF8-446C-8C01-9C534F3E91B8}
inline constexpr IID IID_Icom_cube = {0x118F6B26, 0x5CF8, 0x446C, {0x8C, 0x01, 0x9C, 0x53, 0x4F, 0x3E, 0x91, 0xB8}};

// The bytes of the error buffer the platform passes to every cube method.
constexpr int cube_err_buffer_bytes = 1024;

// A cube's COM object. IDispatch fills slots 3-6, so the cube's methods sit
// in slots 7-15 whether or not the cube is a dual interface.
struct Icom_cube : IDispatch {
  // Slot 7. `ctrl` is the box's own ids, valid while the cube is loaded;
  // `folder` the cube's folder (the platform frees it after the call).
  virtual HRESULT load(orvia::cube_ctrl* ctrl, BSTR folder, OLECHAR* err, int* err_len) = 0;
  // Slot 8.
  virtual HRESULT unload(OLECHAR* err, int* err_len) = 0;
  // Slot 9. *window receives the cube's active window.
  virtual HRESULT active(platform::HWND* window, int show, OLECHAR* err, int* err_len) = 0;
  // Slot 10.
  virtual HRESULT dock(platform::HWND parent, int left, int top, int right, int bottom, OLECHAR* err,
                       int* err_len) = 0;
  // Slot 11.
  virtual HRESULT undock(OLECHAR* err, int* err_len) = 0;
  // Slot 12. The platform passes no parent window (0).
  virtual HRESULT config(platform::HWND parent, OLECHAR* err, int* err_len) = 0;
  // Slot 13. The cube paints its bar button on `dc`.
  virtual HRESULT show_dock(platform::HDC* dc, OLECHAR* err, int* err_len) = 0;
  // Slot 14.
  virtual HRESULT close_active(OLECHAR* err, int* err_len) = 0;
  // Slot 15. All three are out values.
  virtual HRESULT run_conf(orvia::ctrl_args::active_t* active, orvia::ctrl_args::show_cmd_t* show,
                           orvia::ctrl_args::msg_pass_t* msg_pass, OLECHAR* err, int* err_len) = 0;
};
