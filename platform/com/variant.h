// VARIANT and DISPPARAMS: the tagged values and argument lists of late-bound
// calls (IDispatch::Invoke), with the few helpers the callers here need.
// Thread-safe: no state; a VARIANT is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_api.h"
#include "platform/com/interfaces.h"

typedef std::uint16_t VARTYPE;
typedef std::int16_t VARIANT_BOOL;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
  VT_BYREF = 0x4000,
};

// Invoke's flags and the dispids with a fixed meaning.
enum : WORD {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
};
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_AMBIENT_DLCONTROL = -5512;

constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BYTE bVal;
    std::int16_t iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    VARIANT* pvarVal;
  };
};

// Arguments of a call: rgvarg holds them last first (element 0 is the last
// argument); named arguments are not used here.
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

extern "C" {
// Makes the value VT_EMPTY.
COM_API void VariantInit(VARIANT* v);
// Frees what the value owns (its BSTR, its interface reference) and makes
// it VT_EMPTY.
COM_API HRESULT VariantClear(VARIANT* v);
// Clears `dst`, then copies `src` into it (a new BSTR, an added reference).
// E_OUTOFMEMORY leaves `dst` empty.
COM_API HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
}

namespace platform {

// A VT_BSTR value of `text` (VT_EMPTY when memory runs out); the caller
// clears it.
COM_API VARIANT bstr_variant(std::wstring_view text);

// The text a script would give the value: a string as it is; integers in
// decimal; reals in their shortest round-trip form ("1.5", "7"); booleans
// "true" or "false". False for every other type (empty, null, objects,
// references, errors), with `out` untouched.
COM_API bool variant_script_text(const VARIANT& v, std::wstring& out);

}  // namespace platform
