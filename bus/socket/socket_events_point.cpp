/*
 * Keeps the sinks that clients advise, one slot per cookie, until Unadvise or the destructor
 * releases them. The point has no life of its own: AddRef and Release go to the owner, so holding
 * it keeps the whole socket alive.
 */
#include "bus/socket/socket_events_point.h"

#include "bus/socket/cube_socket_i.h"

namespace orvia {

// Neither pointer is counted: a reference from the part to its owner would be a cycle that keeps
// the socket alive for ever.
socket_events_point::socket_events_point(IUnknown* owner, IConnectionPointContainer* container)
    : owner_(owner), container_(container) {}

socket_events_point::~socket_events_point() {
  for (IUnknown* sink : sinks_) {
    if (sink != nullptr) sink->Release();
  }
}

HRESULT socket_events_point::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG socket_events_point::AddRef() { return owner_->AddRef(); }
ULONG socket_events_point::Release() { return owner_->Release(); }

HRESULT socket_events_point::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = DIID__Icom_socketEvents;
  return S_OK;
}

HRESULT socket_events_point::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (out == nullptr) return E_POINTER;
  *out = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT socket_events_point::Advise(IUnknown* sink, DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  IUnknown* events = nullptr;
  if (FAILED(sink->QueryInterface(DIID__Icom_socketEvents, reinterpret_cast<void**>(&events))) || events == nullptr) {
    return CONNECT_E_CANNOTCONNECT;
  }
  try {
    // The slot takes over the reference QueryInterface gave. Slots are not reused: after cookies 1
    // and 2, unadvising 1 leaves a null slot and the next sink gets 3.
    sinks_.push_back(events);
  } catch (...) {
    events->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = static_cast<DWORD>(sinks_.size());
  return S_OK;
}

HRESULT socket_events_point::Unadvise(DWORD cookie) {
  if (cookie == 0 || cookie > sinks_.size() || sinks_[cookie - 1] == nullptr) return CONNECT_E_NOCONNECTION;
  IUnknown* sink = sinks_[cookie - 1];
  // Emptied before Release, which may run the sink's code: a nested Unadvise with this cookie then
  // finds no connection.
  sinks_[cookie - 1] = nullptr;
  sink->Release();
  return S_OK;
}

HRESULT socket_events_point::EnumConnections(IEnumConnections** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace orvia
