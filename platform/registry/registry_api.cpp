/*
 * Serves handle-style registry reads: a handle carries a root and a path, and each query looks
 * that path up afresh through the registry class and converts the text to UTF-16LE bytes. Because
 * a handle keeps no link to the key itself, a key deleted after opening simply reads as not found.
 * Handles from reg_open_key are heap objects that the caller owns until reg_close_key.
 * query_string_through_api goes through the shared table, so a replaced entry affects it but not
 * direct calls of reg_query_value.
 */
#include "platform/registry/registry_api.h"

#include <cstring>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/text.h"

namespace platform {

namespace {
reg_key g_current_user{reg_root::current_user, L""};
reg_key g_classes_root{reg_root::classes_root, L""};

// Compares addresses, not contents: a heap handle opened on a root with an empty sub-key is still
// deleted on close.
bool is_predefined(HKEY key) { return key == &g_current_user || key == &g_classes_root; }
}  // namespace

HKEY hkey_current_user() { return &g_current_user; }
HKEY hkey_classes_root() { return &g_classes_root; }

registry_api& registry_api_table() {
  static registry_api table{&reg_query_value};
  return table;
}

long reg_query_value(HKEY key, const wchar_t* name, std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data,
                     std::uint32_t* data_size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (data && !data_size) return ERROR_INVALID_PARAMETER;
  std::optional<std::wstring> value;
  try {
    value = registry::get_string(key->root, key->path, name ? std::wstring_view(name) : std::wstring_view());
  } catch (const registry_error&) {
    // A registry_error must not cross this call-style interface, so an unreadable file looks like
    // a missing value.
    return ERROR_FILE_NOT_FOUND;
  }
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = REG_SZ;
  if (!data_size) return ERROR_SUCCESS;
  // The data as the system hands it out: UTF-16LE and a zero unit.
  std::u16string units = wide_to_utf16(*value);
  units.push_back(u'\0');
  const std::string bytes = utf16_to_le_bytes(units);
  // The terminator is counted: "ab" is three units with its zero, so 6 bytes.
  const std::uint32_t needed = static_cast<std::uint32_t>(bytes.size());
  if (data && *data_size < needed) {
    *data_size = needed;
    return ERROR_MORE_DATA;
  }
  *data_size = needed;
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

long reg_open_key(HKEY parent, const wchar_t* sub_key, HKEY* out) {
  if (!parent || !out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  std::wstring path = parent->path;
  if (sub_key && *sub_key) {
    if (!path.empty()) path += L'\\';
    path += sub_key;
  }
  try {
    // An empty path names a root, which opens without the registry file being read.
    if (!path.empty() && !registry::key_exists(parent->root, path)) return ERROR_FILE_NOT_FOUND;
  } catch (const registry_error&) {
    return ERROR_FILE_NOT_FOUND;
  }
  *out = new reg_key{parent->root, path};
  return ERROR_SUCCESS;
}

long reg_close_key(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!is_predefined(key)) delete key;
  return ERROR_SUCCESS;
}

std::wstring query_string_through_api(HKEY key, const wchar_t* name) {
  // One copy of the pointer keeps the size call and the data call on the same entry.
  const reg_query_value_fn query = registry_api_table().query_value;
  std::uint32_t type = REG_NONE;
  std::uint32_t size = 0;
  if (query(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  std::string bytes(size, '\0');
  if (query(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(bytes.data()), &size) != ERROR_SUCCESS)
    return {};
  // Drops half a UTF-16 unit if the entry reports an odd size: 7 bytes become 6.
  bytes.resize(size & ~1u);
  std::u16string units = le_bytes_to_utf16(bytes);
  const auto end = units.find(u'\0');
  if (end != std::u16string::npos) units.resize(end);
  return utf16_to_wide(units);
}

}  // namespace platform
