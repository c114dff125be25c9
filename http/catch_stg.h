// A capture strategy: the proxy's extension point for programs that want to
// see chosen exchanges whole. Held by boost::shared_ptr by the server and
// every exchange; called on the proxy's I/O thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "http/request.h"
#include "http/response.h"

namespace http {

class catch_stg {
 public:
  // Whether this exchange is to be captured; asked once, when the request
  // head is complete and before its body is read.
  virtual bool cacu_need(boost::shared_ptr<request> requ) = 0;
  // Handles a captured exchange when its response phase has ended; the
  // records hold whatever was parsed. The strategy may keep both.
  virtual void proc_catch(boost::shared_ptr<request> requ, boost::shared_ptr<response> resp) = 0;
  // Called by the strategy's owner, from another thread, once the proxy
  // that calls it has stopped for good: a strategy that works on threads of
  // its own finishes what it was handed and ends them before it returns.
  // Neither call above follows. The default has nothing to finish.
  virtual void finish() {}
  virtual ~catch_stg() = default;
};

}  // namespace http
