/*
 * Answers chosen registry value queries with folder paths held in memory. The setters fill the
 * shared answer table, and install_reg_hook swaps the query entry of the registry layer's table
 * for hooked_reg_query_value, keeping the old entry in g_trampoline. From then on a query through
 * that table is either answered from the folders or passed on to the kept entry.
 */
#include "browser/hook/reg_hook.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/context/xlogger.h"
#include "platform/text.h"

namespace orvia {

namespace {

platform::reg_query_value_fn g_trampoline = nullptr;

std::wstring lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return s;
}

// Follows the calling pattern of the system function: a caller may ask for the size first and come
// back with a buffer. The size counts the closing zero, so a folder of 5 ASCII letters needs 6
// units, 12 bytes.
long answer(const std::wstring& folder, std::uint32_t* type, std::uint8_t* data, std::uint32_t* data_size) {
  std::u16string units = platform::wide_to_utf16(folder);
  units.push_back(u'\0');
  const std::string bytes = platform::utf16_to_le_bytes(units);
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  if (!data_size) {
    if (data) return platform::ERROR_INVALID_PARAMETER;
    if (type) *type = platform::REG_EXPAND_SZ;
    return platform::ERROR_SUCCESS;
  }
  // The sizes are compared as signed numbers, so a size of 0x80000000 or more counts as too small.
  // The type is not written on this path.
  if (data && static_cast<std::int32_t>(*data_size) < static_cast<std::int32_t>(needed)) {
    *data_size = needed;
    return platform::ERROR_MORE_DATA;
  }
  if (type) *type = platform::REG_EXPAND_SZ;
  *data_size = needed;
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  return platform::ERROR_SUCCESS;
}

}  // namespace

reg_answer_table& reg_answer_table::ins() {
  static reg_answer_table table;
  return table;
}

void set_cookies_folder(const std::wstring& folder) { reg_answer_table::ins().cookies = folder; }
void set_cache_folder(const std::wstring& folder) { reg_answer_table::ins().cache = folder; }
void set_appdata_folder(const std::wstring& folder) { reg_answer_table::ins().appdata = folder; }

platform::reg_query_value_fn install_api_hook(const std::wstring& module, const std::string& function,
                                              platform::reg_query_value_fn replacement) {
  if (!replacement) return nullptr;
  const std::wstring m = lower(module);
  if (m != L"kernel32.dll" && m != L"advapi32.dll") return nullptr;
  if (function != "RegQueryValueExW") return nullptr;
  platform::registry_api& table = platform::registry_api_table();
  const platform::reg_query_value_fn previous = table.query_value;
  table.query_value = replacement;
  return previous;
}

bool install_reg_hook() {
  // Without this check a second call would receive hooked_reg_query_value itself as the previous
  // entry, and passing a query on would recurse without end.
  if (g_trampoline) return true;
  // The registry functions live in kernel32 from version 6 on, the only
  // systems the table stands for.
  const wchar_t* module = L"kernel32.dll";
  g_trampoline = install_api_hook(module, "RegQueryValueExW", &hooked_reg_query_value);
  if (!g_trampoline) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"RegQueryValueExW not hooked: the web folders are the user's own";
    return false;
  }
  return true;
}

platform::reg_query_value_fn reg_query_trampoline() { return g_trampoline; }

long hooked_reg_query_value(platform::HKEY key, const wchar_t* name, std::uint32_t* reserved, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* data_size) {
  // The table entry is replaced before g_trampoline is assigned, so a query without a kept entry
  // goes straight to the registry layer's function.
  const platform::reg_query_value_fn system = g_trampoline ? g_trampoline : &platform::reg_query_value;
  // The view below must not be built from a null pointer.
  if (!name) return system(key, name, reserved, type, data, data_size);
  const reg_answer_table& t = reg_answer_table::ins();
  const std::wstring_view n(name);
  if (!t.cache.empty() && n == L"Cache") return answer(t.cache, type, data, data_size);
  if (!t.cookies.empty() && n == L"Cookies") return answer(t.cookies, type, data, data_size);
  if (!t.appdata.empty() && n == L"AppData") return answer(t.appdata, type, data, data_size);
  return system(key, name, reserved, type, data, data_size);
}

}  // namespace orvia
