// Who may talk to whom: an endpoint serves the processes of its own user
// only, and a sender talks only to an endpoint of its own user. The uid
// comes from the kernel (SO_PEERCRED), never from what the peer writes.
#pragma once

#include <sys/types.h>

namespace platform {

inline bool peer_allowed(uid_t peer_uid, uid_t own_uid) { return peer_uid == own_uid; }

}  // namespace platform
