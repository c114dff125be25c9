/*
 * Wraps a dlopen handle and looks up the server's entry points by name at each call.
 */
#include "platform/com/inproc_server.h"

#include <dlfcn.h>

namespace platform {

// RTLD_NOW binds all symbols here, so a library with an unresolved function fails to load instead
// of failing in a later call.
inproc_server::inproc_server(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* text = ::dlerror();
    error_ = text ? text : "cannot load " + path;
  }
}

inproc_server::~inproc_server() {
  // Gives back one reference; the library stays mapped while another handle to it is open.
  if (handle_ != nullptr) ::dlclose(handle_);
}

HRESULT inproc_server::get_class_object(REFCLSID clsid, REFIID iid, void** out) const {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (handle_ == nullptr) return CO_E_ERRORINDLL;
  auto entry = reinterpret_cast<DllGetClassObject_fn>(::dlsym(handle_, "DllGetClassObject"));
  if (entry == nullptr) return CO_E_ERRORINDLL;
  return entry(clsid, iid, out);
}

bool inproc_server::has_export(const char* name) const {
  return handle_ != nullptr && ::dlsym(handle_, name) != nullptr;
}

HRESULT inproc_server::can_unload_now() const {
  if (handle_ == nullptr) return S_FALSE;
  auto entry = reinterpret_cast<DllCanUnloadNow_fn>(::dlsym(handle_, "DllCanUnloadNow"));
  // Without the export the answer is S_FALSE, which keeps the server loaded.
  return entry == nullptr ? S_FALSE : entry();
}

}  // namespace platform
