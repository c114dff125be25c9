#include "platform/com/com_library.h"

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/inproc_server.h"
#include "platform/paths.h"
#include "platform/registry/registry.h"

namespace platform {
namespace {

struct loaded_server {
  std::unique_ptr<inproc_server> server;
  int creating = 0;  // co_create_instance calls at work in this server
  // When DllCanUnloadNow first said yes at a freeing call, if it has said
  // nothing else since and no creation came in between.
  std::optional<std::chrono::steady_clock::time_point> unused_since;
};

struct server_table {
  std::mutex lock;  // guards servers and each entry's `creating`
  std::list<loaded_server> servers;
};

// Never destroyed: at exit, objects may still live in the servers.
server_table& table() {
  static server_table* the_table = new server_table;
  return *the_table;
}

// The table's entry for the library at `path`, loaded when new, marked as in
// use; null when it cannot be loaded.
loaded_server* acquire(const std::string& path) {
  auto server = std::make_unique<inproc_server>(path);
  if (!server->loaded()) return nullptr;
  server_table& servers = table();
  std::lock_guard<std::mutex> hold(servers.lock);
  // Two spellings of one library give one handle: keep one entry; the
  // second reference closes with `server`.
  for (loaded_server& entry : servers.servers) {
    if (entry.server->handle() == server->handle()) {
      ++entry.creating;
      entry.unused_since.reset();
      return &entry;
    }
  }
  servers.servers.push_back(loaded_server{std::move(server), 1, std::nullopt});
  return &servers.servers.back();
}

void release(loaded_server* entry) {
  std::lock_guard<std::mutex> hold(table().lock);
  --entry->creating;
}

std::optional<std::wstring> server_path(REFCLSID clsid) {
  return registry::get_string(reg_root::classes_root, L"CLSID\\" + guid_to_string(clsid) + L"\\InprocServer32", L"");
}

}  // namespace

HRESULT co_create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  std::optional<std::wstring> path;
  try {
    path = server_path(clsid);
  } catch (const registry_error&) {
    return REGDB_E_READREGDB;
  } catch (...) {
    return E_FAIL;
  }
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  loaded_server* entry = nullptr;
  try {
    entry = acquire(native_path(*path));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (entry == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

  HRESULT result = E_FAIL;
  IClassFactory* factory = nullptr;
  try {
    result = entry->server->get_class_object(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result) && factory != nullptr) {
      result = factory->CreateInstance(outer, iid, out);
      factory->Release();
    } else if (SUCCEEDED(result)) {
      result = E_UNEXPECTED;
    }
  } catch (...) {  // a server that lets an exception out
    result = E_FAIL;
  }
  if (FAILED(result)) *out = nullptr;
  release(entry);
  return result;
}

void co_free_unused_libraries_ex(unsigned long unload_delay_ms) {
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::milliseconds delay(unload_delay_ms);
  server_table& servers = table();
  std::lock_guard<std::mutex> hold(servers.lock);
  for (auto entry = servers.servers.begin(); entry != servers.servers.end();) {
    if (entry->creating != 0 || entry->server->can_unload_now() != S_OK) {
      entry->unused_since.reset();
      ++entry;
      continue;
    }
    if (!entry->unused_since) entry->unused_since = now;
    if (now - *entry->unused_since >= delay) {
      entry = servers.servers.erase(entry);
    } else {
      ++entry;
    }
  }
}

void co_free_unused_libraries() { co_free_unused_libraries_ex(default_unload_delay_ms); }

}  // namespace platform
