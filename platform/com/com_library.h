// The process's COM library for in-process servers: creating an object of
// a registered class, and unloading the servers no longer in use. One copy
// per process (libplatform_com.so), so that every module shares one table
// of the servers it loaded.
// Thread-safe: one lock guards the table; no call into a server's objects
// is made under it.
#pragma once

#include "platform/com/com_api.h"
#include "platform/com/interfaces.h"

namespace platform {

// Creates an object of the class `clsid` answering `iid` into *out (a
// counted reference; null on failure). The class's server is the library
// named by the default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// (the user's own classes first, see registry.h); it is loaded once and
// kept in the table until co_free_unused_libraries unloads it. `outer` is
// the aggregating object or null.
// Returns the class factory's result, or E_POINTER (null out),
// REGDB_E_CLASSNOTREG (no class entry), REGDB_E_READREGDB (a damaged
// registry), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) (the library cannot be
// loaded), CO_E_ERRORINDLL (no DllGetClassObject), E_FAIL (the server threw).
COM_API HRESULT co_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out);

// Unloads every server of the table whose DllCanUnloadNow answers S_OK and
// that no co_create_instance is using at the moment. Servers without
// DllCanUnloadNow stay loaded.
COM_API void co_free_unused_libraries();

}  // namespace platform
