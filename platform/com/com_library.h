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
// kept in the table until co_free_unused_libraries(_ex) unloads it. `outer` is
// the aggregating object or null.
// Returns the class factory's result, or E_POINTER (null out),
// REGDB_E_CLASSNOTREG (no class entry), REGDB_E_READREGDB (a damaged
// registry), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) (the library cannot be
// loaded), CO_E_ERRORINDLL (no DllGetClassObject), E_FAIL (the server threw).
COM_API HRESULT co_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out);

// How long a server stays loaded after its DllCanUnloadNow first said yes,
// by default: ten minutes, as the system's own COM library keeps a free
// threaded server. A thread that released the last object of a server may
// still be returning through the server's code when DllCanUnloadNow already
// says yes; the delay lets it get out before the code is unmapped.
constexpr unsigned long default_unload_delay_ms = 10 * 60 * 1000;

// Unloads every server of the table whose DllCanUnloadNow has said S_OK at
// every call of these two functions since one at least `unload_delay_ms`
// ago, and says it again now, and that no co_create_instance is using (a
// creation in between starts the delay again). 0 unloads a server at the
// first call that finds it unused: only for a caller that knows no thread
// is still inside the server's code. Servers without DllCanUnloadNow stay
// loaded.
COM_API void co_free_unused_libraries_ex(unsigned long unload_delay_ms);

// co_free_unused_libraries_ex(default_unload_delay_ms).
COM_API void co_free_unused_libraries();

}  // namespace platform
