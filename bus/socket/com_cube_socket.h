// Ccom_cube_socket: the cube socket object, the door through which a cube
// reads the running platform's configuration records and posts notices.
// It keeps no state of its own: it reads the process context that the
// platform's environment fills and pushes into the platform's notice queue.
//
// It answers IUnknown, Icube_socket, IDispatch (no type information) and
// IConnectionPointContainer (one point, for _Icom_socketEvents). It can be
// aggregated: made with an outer object, its IUnknown is then the outer
// one's and its own (inner) IUnknown goes to the outer object alone.
// No exception leaves a method: each failure is logged in the main log and
// answered with a failure status.
// Thread-safety: the reference count is atomic; the connection point is used
// from the thread that made the object; post_notice may be called from any
// thread.
#pragma once

#include <atomic>

#include "bus/socket/cube_socket_i.h"
#include "bus/socket/socket_events_point.h"

namespace orvia {

class Ccom_cube_socket final : public Icube_socket, public IConnectionPointContainer {
 public:
  // A new socket answering `iid` into *out (a counted reference). With an
  // outer object the iid must be IID_IUnknown (CLASS_E_NOAGGREGATION
  // otherwise) and *out is the inner unknown. E_POINTER for a null out.
  static HRESULT create_instance(IUnknown* outer, REFIID iid, void** out);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // S_OK with 0: no type information.
  HRESULT GetTypeInfoCount(UINT* count) override;
  // E_NOTIMPL: the platform never binds late.
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override;

  HRESULT get_context_data(BSTR key, BYTE* buffer, int* length) override;
  HRESULT reserved_call(std::int32_t first, std::int32_t second) override;
  HRESULT post_notice(BSTR from, int level, BSTR title, BSTR content) override;

  // E_NOTIMPL: the one point is found by its IID.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
  // The point for DIID__Icom_socketEvents; CONNECT_E_NOCONNECTION for any
  // other IID.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

 private:
  // The object's own IUnknown, which counts its references; the controlling
  // unknown when the object is not aggregated.
  struct inner_unknown final : IUnknown {
    explicit inner_unknown(Ccom_cube_socket* owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    Ccom_cube_socket* owner;
  };

  // Holds a lock on the library for the object's whole life: made before
  // every other member and gone after them, so the library does not report
  // itself unloadable while the object is still being torn down.
  struct module_lock {
    module_lock();
    ~module_lock();
  };

  explicit Ccom_cube_socket(IUnknown* outer);
  ~Ccom_cube_socket() = default;

  module_lock module_lock_;
  inner_unknown inner_;
  IUnknown* controlling_;  // the outer object, or &inner_
  std::atomic<ULONG> refs_;
  socket_events_point events_;
};

}  // namespace orvia
