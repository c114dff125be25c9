/*
 * Allocates, measures and frees counted UTF-16 text, and converts it to and from wide strings.
 * Every allocation goes through SysAllocStringLen(), which writes the count that SysStringLen()
 * reads back.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text.h"

// Layout of one allocation: the 32-bit byte count, then the units, then one
// zero unit. The BSTR points just past the count.
namespace {

constexpr size_t kCountBytes = sizeof(std::uint32_t);

// Only for a non-null pointer from SysAllocStringLen(): malloc's block starts four bytes before
// the text, and free() needs that address.
char* block_of(BSTR text) { return reinterpret_cast<char*>(text) - kCountBytes; }

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The count holds bytes in 32 bits.
  if (length > (std::numeric_limits<std::uint32_t>::max() - kCountBytes) / sizeof(OLECHAR) - 1) return nullptr;
  // Cannot overflow: the check above allows at most (4294967295 - 4) / 2 - 1 = 2147483644 units,
  // so count, text and ending zero together stay below 2^32 bytes.
  const std::uint32_t bytes = static_cast<std::uint32_t>(length * sizeof(OLECHAR));
  char* block = static_cast<char*>(std::malloc(kCountBytes + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, kCountBytes);
  BSTR result = reinterpret_cast<BSTR>(block + kCountBytes);
  if (text != nullptr) {
    std::memcpy(result, text, bytes);
  } else {
    std::memset(result, 0, bytes);
  }
  result[length] = 0;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<OLECHAR>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(block_of(text));
}

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes = 0;
  std::memcpy(&bytes, block_of(text), kCountBytes);
  // The count is in bytes: "abc" stores 6 and gives 3.
  return bytes / sizeof(OLECHAR);
}

}  // extern "C"

namespace platform {

BSTR wide_to_bstr(std::wstring_view text) {
  const std::u16string units = wide_to_utf16(text);
  if (units.size() > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

// A null BSTR has length 0, so the view is empty and the pointer is not read.
std::wstring bstr_to_wide(BSTR text) { return utf16_to_wide(std::u16string_view(text, SysStringLen(text))); }

}  // namespace platform
