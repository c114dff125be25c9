// The platform's notice store: the notice database of the current user
// (notice_msg.db), published in the process context under
// "notice_store_svc" as a notice_store_svc*. See basic_notice_store.h for
// its operations, failures and thread-safety.
#pragma once

#include "bus/brenmar/notice_msg.h"
#include "bus/notice/basic_notice_store.h"

namespace orvia {

extern template class basic_notice_store<notice_msg>;

class DORVEEN_API notice_store_svc : public basic_notice_store<notice_msg>,
                                     public smart_def<notice_store_svc> {
 public:
  // Opens (creating when missing) the database at the UTF-8 `path`; `log` is
  // borrowed. Throws CppSQLite3Exception when it cannot.
  notice_store_svc(const std::string& path, xlogger_holder* log);
  ~notice_store_svc() override;
};

}  // namespace orvia
