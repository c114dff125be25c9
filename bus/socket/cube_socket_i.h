// The COM contract of the cube socket (libFerrasol.so), as a cube sees it:
// the class, interface, event interface, type library and application
// identities, and the interface Icube_socket. A cube creates the socket
// with platform::co_create_instance (or the library's DllGetClassObject)
// and calls it from the thread that created it.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/interfaces.h"

inline constexpr CLSID CLSID_com_cube_socket = {
    0xA79ADDD7, 0x57D6, 0x4D03, {0xA5, 0x0E, 0xE4, 0x81, 0xAA, 0xDD, 0x6C, 0x2E}};
inline constexpr IID IID_Icube_socket = {0xB96A3421, 0xE064, 0x41F7, {0xAC, 0x51, 0x62, 0x83, 0xF3, 0x49, 0xB7, 0x73}};
// The socket's event (dispatch) interface; the socket never fires it.
inline constexpr IID DIID__Icom_socketEvents = {
    0x7862E745, 0xD5D5, 0x405E, {0xB7, 0xB8, 0x28, 0xAC, 0x25, 0x93, 0xA1, 0xA3}};
// Type library 1.0 of the socket (named in the registry, not shipped).
inline constexpr GUID LIBID_cube_socket_Lib = {
    0x507ED674, 0x15D6, 0x48E2, {0x98, 0x6C, 0x37, 0x61, 0x93, 0xF9, 0x2B, 0x86}};
inline constexpr GUID APPID_Ferrasol = {0xE35EABF1, 0xB946, 0x42B8, {0xA6, 0xC0, 0x62, 0x26, 0x7E, 0x59, 0x37, 0x46}};

// Dual interface: slots 0-2 IUnknown, 3-6 IDispatch, then the socket's own.
struct Icube_socket : IDispatch {
  // Slot 7. Copies the JSON text (UTF-8) of the configuration record that
  // the running platform keeps under `key` into `buffer`, without a
  // terminating zero, and sets *length to its byte count. On entry *length
  // is the buffer's capacity in bytes. A null key is the empty key.
  //   S_OK: copied.
  //   HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER): the text is longer than
  //     the capacity; nothing written to buffer, *length = the bytes needed.
  //   E_INVALIDARG: no configuration record under the key; nothing written.
  //   E_POINTER: buffer or length is null.
  virtual HRESULT get_context_data(BSTR key, BYTE* buffer, int* length) = 0;
  // Slot 8. Does nothing; S_OK.
  virtual HRESULT reserved_call(std::int32_t first, std::int32_t second) = 0;
  // Slot 9. Posts a notice into the platform's notice queue (which also
  // stores it). The content is split at its last "@CALL_BACK@": the text
  // before it is the notice's content, the text after it its callback;
  // without the marker the whole text is the content.
  //   S_OK: posted.
  //   E_INVALIDARG: `from` is "brenmar", the platform's own sender.
  //   E_FAIL: the platform's environment has not started (no notice store).
  virtual HRESULT post_notice(BSTR from, int level, BSTR title, BSTR content) = 0;
};
