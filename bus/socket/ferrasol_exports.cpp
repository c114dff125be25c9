// The entry points of the in-process server libFerrasol.so, with C linkage.
#include <cstddef>

#include "bus/socket/ferrasol_module.h"

namespace {

// "user" in any letter case, and nothing else.
bool is_user_switch(const wchar_t* command_line) {
  if (command_line == nullptr) return false;
  static const wchar_t kUser[] = L"user";
  size_t i = 0;
  for (; kUser[i] != 0; ++i) {
    wchar_t c = command_line[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != kUser[i]) return false;
  }
  return command_line[i] == 0;
}

}  // namespace

extern "C" {

// The class object of CLSID_com_cube_socket answering `iid`.
FERRASOL_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return orvia::CFerrasol_implModule::ins().get_class_object(clsid, iid, out);
}

// S_OK when no object, class-factory reference or server lock is left;
// S_FALSE otherwise.
FERRASOL_API HRESULT DllCanUnloadNow() { return orvia::CFerrasol_implModule::ins().lock_count() == 0 ? S_OK : S_FALSE; }

// Writes the library's registry entries (see CFerrasol_implModule).
FERRASOL_API HRESULT DllRegisterServer() { return orvia::CFerrasol_implModule::ins().register_server(); }

// Removes them.
FERRASOL_API HRESULT DllUnregisterServer() { return orvia::CFerrasol_implModule::ins().unregister_server(); }

// A command line of "user" (any letter case) moves registration below
// HKEY_CURRENT_USER\Software\Classes for the rest of the process. Then
// `install` registers (unregistering again when that fails, and answering
// the registration's failure) or unregisters.
FERRASOL_API HRESULT DllInstall(BOOL install, const wchar_t* command_line) {
  if (is_user_switch(command_line)) orvia::CFerrasol_implModule::ins().register_per_user();
  if (!install) return DllUnregisterServer();
  const HRESULT result = DllRegisterServer();
  if (FAILED(result)) DllUnregisterServer();
  return result;
}

}  // extern "C"
