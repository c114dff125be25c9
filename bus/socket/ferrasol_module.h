// CFerrasol_implModule: the module object of the in-process server
// libFerrasol.so. It counts the library's locks (live objects, class-factory
// references, LockServer locks), serves the class object of
// Ccom_cube_socket, and writes and removes the library's registry entries.
// Thread-safe: the lock count and the per-user switch are atomic.
#pragma once

#include <atomic>

#include "platform/com/interfaces.h"

namespace orvia {

class CFerrasol_implModule {
 public:
  // The library's one module object.
  static CFerrasol_implModule& ins();

  void lock();
  void unlock();
  long lock_count() const;

  // The class object of CLSID_com_cube_socket answering `iid`;
  // CLASS_E_CLASSNOTAVAILABLE for any other class.
  HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out);

  // Makes registration write below HKEY_CURRENT_USER\Software\Classes in
  // place of HKEY_CLASSES_ROOT, for the rest of the process.
  void register_per_user();
  bool per_user() const;

  // Writes the application entries (AppID\{appid} = "Ferrasol_impl",
  // AppID\Ferrasol_impl.DLL: AppID = {appid}) and the class entry
  // (CLSID\{clsid} with its InprocServer32 naming this library). A failure
  // status when the registry cannot be written.
  HRESULT register_server();
  // Removes the class entry, then the two application entries; the key
  // AppID itself stays.
  HRESULT unregister_server();

 private:
  CFerrasol_implModule() = default;
  std::atomic<long> locks_{0};
  std::atomic<bool> per_user_{false};
};

}  // namespace orvia
