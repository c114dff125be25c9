/*
 * Handles tagged values in two layers: the C functions manage what a VARIANT owns, and the
 * platform helpers build one from text or render one as text. The tag vt decides which union
 * member is read, so it has to match what was stored. VariantInit must come before the first
 * VariantClear or use as a copy's target, because clearing acts on whatever the tag claims.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// Widens char by char, which is right only for ASCII such as the digits, signs and exponents
// std::to_chars writes.
std::wstring ascii_wide(const char* begin, const char* end) { return std::wstring(begin, end); }
}  // namespace

extern "C" {

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_DISPATCH:
      if (v->pdispVal) v->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;
  }
  // Resetting the tag drops the freed pointer, so a second clear releases nothing.
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_POINTER;
  if (dst == src) return S_OK;
  VariantClear(dst);
  // The copy is built aside, so a failed string allocation returns with dst still empty and not
  // sharing the source's BSTR.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal) {
    src->pdispVal->AddRef();
  } else if (src->vt == VT_UNKNOWN && src->punkVal) {
    src->punkVal->AddRef();
  }
  *dst = copy;
  return S_OK;
}

}  // extern "C"

namespace platform {

VARIANT bstr_variant(std::wstring_view text) {
  VARIANT v;
  VariantInit(&v);
  BSTR b = wide_to_bstr(text);
  if (!b) return v;
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}

bool variant_script_text(const VARIANT& v, std::wstring& out) {
  char buf[64];
  auto integer = [&](long long n) {
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out = ascii_wide(buf, r.ptr);
    return true;
  };
  auto real = [&](double d) {
    if (std::isnan(d)) {
      out = L"NaN";
    } else if (std::isinf(d)) {
      out = d > 0 ? L"Infinity" : L"-Infinity";
    } else {
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      out = ascii_wide(buf, r.ptr);
    }
    return true;
  };
  switch (v.vt) {
    case VT_BSTR:
      out = bstr_to_wide(v.bstrVal);
      return true;
    case VT_I1:
    case VT_UI1:
      // The tag picks the sign: byte 0xFF gives "-1" as VT_I1 and "255" as VT_UI1.
      return integer(v.vt == VT_I1 ? static_cast<std::int8_t>(v.bVal) : v.bVal);
    case VT_I2:
      return integer(v.iVal);
    case VT_UI2:
      return integer(static_cast<std::uint16_t>(v.iVal));
    case VT_I4:
    case VT_INT:
      return integer(v.lVal);
    case VT_UI4:
    case VT_UINT:
      return integer(static_cast<std::uint32_t>(v.lVal));
    case VT_R4:
      return real(v.fltVal);
    case VT_R8:
      return real(v.dblVal);
    case VT_BOOL:
      out = v.boolVal ? L"true" : L"false";
      return true;
    default:
      return false;
  }
}

}  // namespace platform
