// The COM interfaces that in-process servers and their callers share: the
// slot layout is the contract, so each interface lists its methods in COM's
// order and declares no destructor (an object frees itself in Release).
// Calls go through the ordinary C++ virtual call of the platform's ABI.
#pragma once

#include "platform/com/com_types.h"
#include "platform/com/guid.h"

// Types that the dispatch and connection slots name and no caller here
// fills; they stay incomplete.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;
struct IEnumConnectionPoints;
struct IEnumConnections;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// Slots 0-2 of every interface. QueryInterface hands out a counted
// reference (or sets *out to null and fails); Release frees the object when
// the count reaches 0 and returns the new count.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

// The class object of an in-process server: makes objects of its class.
struct IClassFactory : IUnknown {
  // A new object (outer: the aggregating object, or null) answering `iid`.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  // Keeps the server loaded while locked (counted).
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// Slots 3-6 of a dual interface: late-bound access. The servers here carry
// no type library, so callers bind through the slots after these.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* arg_error) = 0;
};

struct IConnectionPointContainer;

// One outgoing (event) interface of an object: sinks advise to hear it.
struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};

// An object's list of outgoing interfaces.
struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;
};

// The entry points an in-process server exports with C linkage.
typedef HRESULT (*DllGetClassObject_fn)(REFCLSID clsid, REFIID iid, void** out);
typedef HRESULT (*DllCanUnloadNow_fn)();
