// The capture record of one exchange, shared by the exchange and both parser
// machines: the capture strategy and its answer. While `need` is set the
// machines keep the request and response bodies in the records.
#pragma once

#include <boost/shared_ptr.hpp>

#include "http/catch_stg.h"

namespace http {

class catch_unit {
 public:
  // A null strategy wants nothing.
  explicit catch_unit(boost::shared_ptr<catch_stg> stg) : need(false), stg_(std::move(stg)) {}

  // need = the strategy's answer for this request.
  void cacu_need(boost::shared_ptr<request> requ) { need = stg_ && stg_->cacu_need(std::move(requ)); }
  // Hands both records to the strategy.
  void proc_catch(boost::shared_ptr<request> requ, boost::shared_ptr<response> resp) {
    if (stg_) stg_->proc_catch(std::move(requ), std::move(resp));
  }

  bool need;

 private:
  boost::shared_ptr<catch_stg> stg_;
};

}  // namespace http
