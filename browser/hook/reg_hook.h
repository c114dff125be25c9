// Per-account web folders: the browser answers the shell-folder values
// "Cookies", "Cache" and "AppData" with folders of its own account, so that
// several browser processes look to the game like separate browsers. The
// web control reads those values through the registry layer's table of
// entry points (platform/registry/registry_api.h); the hook puts
// hooked_reg_query_value in front of the table's RegQueryValueExW entry
// and keeps the previous entry as the way to the system function. Nothing
// changes in the registry itself.
//
// Thread-safety: the answers are set and the hook installed once, on the
// GUI thread, before the web control or any other reader starts; the
// replacement then only reads them, from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/registry_api.h"

namespace orvia {

// The registry answer table: an empty answer leaves the name alone.
class reg_answer_table {
 public:
  static reg_answer_table& ins();
  std::wstring cookies;
  std::wstring cache;
  std::wstring appdata;
};

void set_cookies_folder(const std::wstring& folder);
void set_cache_folder(const std::wstring& folder);
void set_appdata_folder(const std::wstring& folder);

// Puts `replacement` in front of the entry `function` of the table of the
// module `module` ("kernel32.dll" or "Advapi32.dll", either letter case:
// both name the registry layer's table) and answers the previous entry, the
// way to the function it replaced. Null, with nothing changed, for a null
// replacement, another module, or a function the table has no entry for.
platform::reg_query_value_fn install_api_hook(const std::wstring& module, const std::string& function,
                                              platform::reg_query_value_fn replacement);

// Hooks "RegQueryValueExW" with hooked_reg_query_value (in the module the
// system version names) and keeps the way to the system function. True on
// success; a failure is logged and the process runs without redirection. A
// second call changes nothing and answers true.
bool install_reg_hook();

// The way to the system function; null until the hook is installed.
platform::reg_query_value_fn reg_query_trampoline();

// RegQueryValueExW with the three names answered from the answer table (the
// key is not looked at; names match exactly and case-sensitively, "Cache",
// "Cookies", "AppData" in that order) as REG_EXPAND_SZ; everything else
// goes to the system function. For an answer: a size smaller than the text
// with its zero (UTF-16 units, in bytes) gives ERROR_MORE_DATA with the
// size needed; no buffer gives the size and type; no size gives
// ERROR_INVALID_PARAMETER with a buffer, else the type alone.
long hooked_reg_query_value(platform::HKEY key, const wchar_t* name, std::uint32_t* reserved, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* data_size);

}  // namespace orvia
