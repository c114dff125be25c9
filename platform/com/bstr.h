// BSTR: COM's counted text. A BSTR points at UTF-16 units that end with a
// zero unit; the 32-bit byte count of the text (without that zero) sits in
// the four bytes before the pointer, so the text may hold zero units of its
// own. A null BSTR is the empty text.
// Thread-safe: no state; one BSTR is used by one thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_api.h"
#include "platform/com/com_types.h"

typedef OLECHAR* BSTR;

extern "C" {
// A new BSTR holding the zero-terminated `text`; null for a null text or
// when memory runs out. The caller frees it with SysFreeString.
COM_API BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` units copied from `text` (zeros when `text` is
// null); null when memory runs out or the length is beyond what the count
// can hold.
COM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR of SysAllocString*; null is ignored.
COM_API void SysFreeString(BSTR text);
// The number of UTF-16 units in `text`; 0 for null.
COM_API UINT SysStringLen(BSTR text);
}

namespace platform {

// A new BSTR with the UTF-16 form of `text` (null when memory runs out);
// the caller frees it with SysFreeString.
COM_API BSTR wide_to_bstr(std::wstring_view text);
// The wide form of `text` over its whole counted length; "" for null.
COM_API std::wstring bstr_to_wide(BSTR text);

}  // namespace platform
