// The assistant's process-wide notice queue: producers push notices; the
// launcher clears it at exit; a reader may use empty, top and pop and listen to
// `pushed`. See basic_notice_queue.h for its operations and thread-safety.
#pragma once

#include "bus/kestin/notice_msg.h"
#include "bus/kestin/notice_store_svc.h"
#include "bus/notice/basic_notice_queue.h"

namespace orvia {

class BRIVANE_API notice_queue;
extern template class basic_notice_queue<notice_queue, notice_msg, notice_store_svc>;

class BRIVANE_API notice_queue : public basic_notice_queue<notice_queue, notice_msg, notice_store_svc> {};

}  // namespace orvia
