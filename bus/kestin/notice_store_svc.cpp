/*
 * Instantiates the store template for the assistant's notices and hands path and log to it.
 */
#include "bus/kestin/notice_store_svc.h"

#include "bus/notice/basic_notice_store_impl.h"

namespace orvia {

template class basic_notice_store<notice_msg>;

notice_store_svc::notice_store_svc(const std::string& path, xlogger_holder* log) : basic_notice_store(path, log) {}
notice_store_svc::~notice_store_svc() = default;

}  // namespace orvia
