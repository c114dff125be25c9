// One in-process COM server: a shared library (".so") that exports, with C
// linkage, DllGetClassObject and, when it can be unloaded, DllCanUnloadNow.
// The library is opened with RTLD_LOCAL, so its symbols stay its own.
// One owner opens and closes it; get_class_object and can_unload_now may be
// called from any thread in between. Not copyable.
#pragma once

#include <string>

#include "platform/com/com_api.h"
#include "platform/com/interfaces.h"

namespace platform {

class COM_API inproc_server {
 public:
  // Opens the library at `path` (UTF-8). loaded() tells whether it worked;
  // error() then says why not.
  explicit inproc_server(const std::string& path);
  // Closes the library: every object it made must be released before.
  ~inproc_server();
  inproc_server(const inproc_server&) = delete;
  inproc_server& operator=(const inproc_server&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The loader's text when the library could not be opened; "" otherwise.
  const std::string& error() const { return error_; }
  // The loader's handle of the library (dlopen's); null when not loaded.
  void* handle() const { return handle_; }

  // The server's DllGetClassObject(clsid, iid, out): CO_E_ERRORINDLL when
  // the library lacks it (or is not loaded), E_POINTER for a null out.
  HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) const;
  // True when the library is loaded and exports `name`.
  bool has_export(const char* name) const;
  // The server's DllCanUnloadNow: S_OK when it may be unloaded, S_FALSE
  // when it lacks the export (or is not loaded) or says no.
  HRESULT can_unload_now() const;

 private:
  void* handle_;
  std::string error_;
};

}  // namespace platform
