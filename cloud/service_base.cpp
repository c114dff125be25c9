#include "cloud/service_base.h"

#include "common/check.h"

namespace orvia {
namespace nimbra {

service_base::service_base(acs_factory factory, xlogger_holder* log) : _factory(std::move(factory)), _logger(log) {}

service_base::~service_base() = default;

bool service_base::remote_get(const std::string& url, std::ostream& content, bool throw_on_fail, int timeout) {
  remote_accessor::sptr acs = _factory();
  const acs_result outcome = acs->get(url.c_str(), content, _logger, timeout);
  // The trace text holds the URL; it is dropped here, so no error text can
  // carry a request's query.
  if (throw_on_fail)
    check_true<nimbra_err>(outcome.ok, nullptr, "acs->get(url.c_str(),content,_logger,timeout)",
                           PLATFORM_PRETTY_FUNCTION, __LINE__);
  return outcome.ok;
}

}  // namespace nimbra
}  // namespace orvia
