// The socket's one connection point, for _Icom_socketEvents. It keeps the
// sinks that advise and never calls them: the socket fires no event.
// A part of its socket object: its references are the socket's.
// Not thread-safe: used from the socket's thread.
#pragma once

#include <vector>

#include "platform/com/interfaces.h"

namespace orvia {

class socket_events_point final : public IConnectionPoint {
 public:
  // `owner`: the socket's controlling unknown (references) and container;
  // both outlive this part.
  socket_events_point(IUnknown* owner, IConnectionPointContainer* container);
  // Releases the sinks still advised.
  ~socket_events_point();
  socket_events_point(const socket_events_point&) = delete;
  socket_events_point& operator=(const socket_events_point&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // The event interface's IID.
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  // Keeps the sink's _Icom_socketEvents (CONNECT_E_CANNOTCONNECT when it
  // has none) and gives a cookie above 0 for Unadvise.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  // Lets the sink go; CONNECT_E_NOCONNECTION for an unknown cookie.
  HRESULT Unadvise(DWORD cookie) override;
  // E_NOTIMPL: nobody lists the sinks.
  HRESULT EnumConnections(IEnumConnections** out) override;

 private:
  IUnknown* owner_;
  IConnectionPointContainer* container_;
  std::vector<IUnknown*> sinks_;  // slot (cookie - 1) -> sink, null once unadvised
};

}  // namespace orvia
