/*
 * Answers COM's requests for the library's class object and keeps its registry entries.
 * get_class_object hands out a static factory, whose CreateInstance passes straight on to
 * Ccom_cube_socket; the factory has no count of its own, so its references and server locks go
 * into the module's locks_. register_server and unregister_server share the key builders and ask
 * the per-user switch at each call, so register_per_user must come before either, and removal
 * looks only under the setting in force at that moment.
 */
#include "bus/socket/ferrasol_module.h"

#include <string>

#include "bus/socket/com_cube_socket.h"
#include "platform/com/guid.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

namespace orvia {
namespace {

using platform::reg_root;
using platform::registry;

// The class object of Ccom_cube_socket: one for the library, never freed.
// Its references count as locks, so the library stays while a caller holds
// the factory.
class socket_class_factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      // A successful query is a new reference, so it locks the library until the caller's Release;
      // the refusal below takes no lock.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override {
    CFerrasol_implModule::ins().lock();
    return 2;  // a static object: the count means nothing to callers
  }
  ULONG Release() override {
    CFerrasol_implModule::ins().unlock();
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    return Ccom_cube_socket::create_instance(outer, iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      CFerrasol_implModule::ins().lock();
    } else {
      CFerrasol_implModule::ins().unlock();
    }
    return S_OK;
  }
};

socket_class_factory the_factory;

constexpr const wchar_t* kAppName = L"Ferrasol_impl";
constexpr const wchar_t* kAppDllKey = L"AppID\\Ferrasol_impl.DLL";
constexpr const wchar_t* kClassName = L"com_cube_socket Class";

// Where the entries go: the classes root, or the user's own classes.
struct entry_place {
  reg_root root;
  std::wstring prefix;
};

// The prefix goes before each key: for one user, CLSID\{clsid} becomes
// Software\Classes\CLSID\{clsid} under the current user's root; otherwise the key stays as it is
// under the classes root.
entry_place place_for(bool per_user) {
  if (per_user) return {reg_root::current_user, L"Software\\Classes\\"};
  return {reg_root::classes_root, L""};
}

std::wstring app_key() { return L"AppID\\" + platform::guid_to_string(APPID_Ferrasol); }
std::wstring class_key() { return L"CLSID\\" + platform::guid_to_string(CLSID_com_cube_socket); }

// This library's own file.
std::wstring library_path() {
  // The address of a function compiled into this library leads to the library's own file; the host
  // program's path would send COM to the wrong module.
  return platform::utf8_to_wide(platform::module_path_of(reinterpret_cast<const void*>(&place_for)));
}

void log_failure(const char* what, const std::exception& e) {
  XLOG_ERR(log_ins(log_def::main_log)) << what << e.what();
}

}  // namespace

CFerrasol_implModule& CFerrasol_implModule::ins() {
  static CFerrasol_implModule module;
  return module;
}

void CFerrasol_implModule::lock() { ++locks_; }
void CFerrasol_implModule::unlock() { --locks_; }
long CFerrasol_implModule::lock_count() const { return locks_.load(); }

HRESULT CFerrasol_implModule::get_class_object(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_com_cube_socket) return CLASS_E_CLASSNOTAVAILABLE;
  return the_factory.QueryInterface(iid, out);
}

void CFerrasol_implModule::register_per_user() { per_user_ = true; }
bool CFerrasol_implModule::per_user() const { return per_user_.load(); }

HRESULT CFerrasol_implModule::register_server() {
  const entry_place place = place_for(per_user());
  const std::wstring appid = platform::guid_to_string(APPID_Ferrasol);
  try {
    registry::set_string(place.root, place.prefix + app_key(), L"", kAppName);
    registry::set_string(place.root, place.prefix + kAppDllKey, L"AppID", appid);
  } catch (const std::exception& e) {
    log_failure("cannot register the application: ", e);
    return E_FAIL;
  }
  // A block of its own, so the status tells which half failed: E_FAIL for the application,
  // SELFREG_E_CLASS for the class. The application entries written above stay when this half
  // fails.
  try {
    const std::wstring key = place.prefix + class_key();
    registry::set_string(place.root, key, L"", kClassName);
    registry::set_string(place.root, key, L"AppID", appid);
    registry::set_string(place.root, key + L"\\InprocServer32", L"", library_path());
    // Apartment ties an object's calls to the thread that created it, which the socket's
    // unsynchronised connection point relies on.
    registry::set_string(place.root, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  } catch (const std::exception& e) {
    log_failure("cannot register the class: ", e);
    return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT CFerrasol_implModule::unregister_server() {
  const entry_place place = place_for(per_user());
  try {
    // The class goes first: it names the AppID, so if its removal fails, the application entries
    // it refers to are still there.
    registry::delete_tree(place.root, place.prefix + class_key());
  } catch (const std::exception& e) {
    log_failure("cannot unregister the class: ", e);
    return SELFREG_E_CLASS;
  }
  try {
    // The key AppID is shared by every application: only ours go.
    registry::delete_tree(place.root, place.prefix + app_key());
    registry::delete_tree(place.root, place.prefix + kAppDllKey);
  } catch (const std::exception& e) {
    log_failure("cannot unregister the application: ", e);
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace orvia
