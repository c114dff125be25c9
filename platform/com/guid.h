// GUIDs: the 128-bit identities of COM classes (CLSID), interfaces (IID),
// type libraries and applications, with their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// Thread-safe: plain values and functions without state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_api.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

// Field by field: two GUIDs are equal when all 16 bytes are.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

namespace platform {

// The GUID that `text` spells in the registry form: braces, 32 hexadecimal
// digits of either case in groups of 8-4-4-4-12, nothing before or after.
// Nothing for any other text.
COM_API std::optional<GUID> guid_from_string(std::wstring_view text);

// The registry form of `id`, digits in capitals.
COM_API std::wstring guid_to_string(const GUID& id);

}  // namespace platform
