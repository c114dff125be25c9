// The shared machinery of the four cloud service implementations: an
// accessor factory (called once per request; in the system
// remote_utls::get_acs bound to one update level) and the log handed to the
// accessors and the reply reader. Copies share both.
// Thread-safe as far as the factory is (remote_utls::get_acs is).
#pragma once

#include <boost/function.hpp>
#include <ostream>
#include <string>

#include "cloud/nimbra_api.h"
#include "cloud/remote_accessor.h"

struct xlogger_holder;

namespace orvia {
namespace nimbra {

class NIMBRA_API service_base {
 public:
  typedef boost::function<remote_accessor::sptr()> acs_factory;

  // `log` may be null; it must outlive the service.
  service_base(acs_factory factory, xlogger_holder* log);
  service_base(const service_base&) = default;
  service_base& operator=(const service_base&) = default;
  virtual ~service_base();

  // One GET of `url` through a fresh accessor of the factory, body into
  // `content`. With throw_on_fail a failed outcome raises nimbra_err (empty
  // message, the expression "acs->get(url.c_str(),content,_logger,timeout)",
  // and the outcome's transfer_failure as tag_transfer_failure); otherwise
  // answers the outcome's ok. An empty factory raises
  // boost::bad_function_call.
  bool remote_get(const std::string& url, std::ostream& content, bool throw_on_fail, int timeout_s);

 protected:
  acs_factory _factory;
  xlogger_holder* _logger;
};

}  // namespace nimbra
}  // namespace orvia
