// The library of the test cube that the install tests pack, sign, serve
// and install: an in-process server whose class object answers every class.
// The tests load the installed copy as the cube host does.
#include <cstring>

#include "platform/com/interfaces.h"

namespace {

bool same_iid(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

struct test_factory : IClassFactory {
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (same_iid(iid, IID_IUnknown) || same_iid(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  HRESULT CreateInstance(IUnknown*, REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  ULONG count = 0;
};

test_factory factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID iid, void** out) {
  return factory.QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return factory.count == 0 ? S_OK : S_FALSE; }
