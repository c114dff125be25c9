// The capture strategy that wants nothing.
#pragma once

#include "http/catch_stg.h"

namespace http {

class not_catch : public catch_stg {
 public:
  bool cacu_need(boost::shared_ptr<request>) override { return false; }
  void proc_catch(boost::shared_ptr<request>, boost::shared_ptr<response>) override {}
};

}  // namespace http
