// A test cube: a plug-in library that, like every cube, creates the cube
// socket through COM inside the host process and calls it. The tests load
// it as the host loads a cube and drive it through these C functions.
#include "bus/socket/cube_socket_i.h"
#include "platform/com/com_library.h"

namespace {

// The sockets the cube holds, by slot.
Icube_socket* sockets[4] = {nullptr, nullptr, nullptr, nullptr};

// A BSTR for the call, freed when the call ends; null stays null.
struct call_text {
  explicit call_text(const char16_t* text) : bstr(SysAllocString(text)) {}
  ~call_text() { SysFreeString(bstr); }
  BSTR bstr;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT cube_open_socket(int slot) {
  return platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_Icube_socket,
                                      reinterpret_cast<void**>(&sockets[slot]));
}

__attribute__((visibility("default"))) ULONG cube_close_socket(int slot) {
  const ULONG left = sockets[slot]->Release();
  sockets[slot] = nullptr;
  return left;
}

__attribute__((visibility("default"))) HRESULT cube_read(int slot, const char16_t* key, BYTE* buffer, int* length) {
  call_text name(key);
  return sockets[slot]->get_context_data(name.bstr, buffer, length);
}

__attribute__((visibility("default"))) HRESULT cube_post(int slot, const char16_t* from, int level,
                                                         const char16_t* title, const char16_t* content) {
  call_text sender(from);
  call_text heading(title);
  call_text text(content);
  return sockets[slot]->post_notice(sender.bstr, level, heading.bstr, text.bstr);
}

__attribute__((visibility("default"))) HRESULT cube_reserved(int slot, int first, int second) {
  return sockets[slot]->reserved_call(first, second);
}

}  // extern "C"
