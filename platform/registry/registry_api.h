// The designed registry calls in their system shape (RegOpenKeyExW,
// RegQueryValueExW, RegCloseKey) over the per-user registry (registry.h),
// reached through one process-wide table of entry points. Code that reads
// the registry the way the system's own components do (the web control
// reading the user's shell folders) calls through the table, so that a
// program may put a function of its own in front of an entry (the
// browser's per-account folders) and still reach the previous one.
//
// Values are REG_SZ; their data is UTF-16LE with a terminating zero unit,
// their size in bytes, as the system hands them out.
// Thread-safety: the calls are safe from any thread; changing a table entry
// is not, and is done once, before other threads read the registry.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/registry_tree.h"

namespace platform {

// An open key: a root and the path below it. Handles of the two roots are
// predefined and never closed.
struct reg_key {
  reg_root root;
  std::wstring path;
};
using HKEY = reg_key*;

HKEY hkey_current_user();
HKEY hkey_classes_root();

enum : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
};

enum : long {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_INVALID_HANDLE = 6,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_MORE_DATA = 234,
};

// The system's RegQueryValueExW: the value `name` (null or "" for the
// default value) of `key`. With `data_size` given: REG_SZ in `type` (when
// given), the value's size in bytes (its UTF-16 units and the zero, times
// two) in *data_size, and the data into `data` when given and large enough;
// ERROR_MORE_DATA (with the size needed) when it is too small. A null
// `data_size` with `data` given is ERROR_INVALID_PARAMETER; without data it
// answers the type alone. ERROR_FILE_NOT_FOUND for a missing key or value.
using reg_query_value_fn = long (*)(HKEY key, const wchar_t* name, std::uint32_t* reserved, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* data_size);

// The process's entry points; each starts as the registry's own function.
struct registry_api {
  reg_query_value_fn query_value;
};
registry_api& registry_api_table();

// The registry's own RegQueryValueExW (the table's first entry).
long reg_query_value(HKEY key, const wchar_t* name, std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data,
                     std::uint32_t* data_size);

// RegOpenKeyExW: opens `sub_key` below `parent`; ERROR_FILE_NOT_FOUND when
// it does not exist. The caller closes the handle with reg_close_key.
long reg_open_key(HKEY parent, const wchar_t* sub_key, HKEY* out);
// Frees a handle of reg_open_key; the predefined roots are left alone.
long reg_close_key(HKEY key);

// Reads a string value through the table's query entry (two calls, as a
// system component does: the size, then the data). Empty when the value is
// missing or the entry fails.
std::wstring query_string_through_api(HKEY key, const wchar_t* name);

}  // namespace platform
