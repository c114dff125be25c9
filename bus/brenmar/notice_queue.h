// The platform's process-wide notice queue: producers (the platform core,
// the cube socket) push notices; the host program reads them and listens to
// `pushed`. See basic_notice_queue.h for its operations and thread-safety.
#pragma once

#include "bus/brenmar/notice_msg.h"
#include "bus/brenmar/notice_store_svc.h"
#include "bus/notice/basic_notice_queue.h"

namespace orvia {

class DORVEEN_API notice_queue;
extern template class basic_notice_queue<notice_queue, notice_msg, notice_store_svc>;

class DORVEEN_API notice_queue : public basic_notice_queue<notice_queue, notice_msg, notice_store_svc> {};

}  // namespace orvia
