/*
 * Holds the one instantiation that the header's extern template promises.
 */
#include "bus/kestin/notice_queue.h"

#include "bus/notice/basic_notice_queue_impl.h"

namespace orvia {

template class basic_notice_queue<notice_queue, notice_msg, notice_store_svc>;

}  // namespace orvia
