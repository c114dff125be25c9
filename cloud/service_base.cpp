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
  // carry a request's query. The failure carries the address without it.
  if (throw_on_fail && !outcome.ok) {
    nimbra_err err;
    err << tag_transfer_failure(outcome.failure);
    check_not_fail(outcome.ok, false, err, "acs->get(url.c_str(),content,_logger,timeout)", PLATFORM_PRETTY_FUNCTION,
                   __LINE__);
  }
  return outcome.ok;
}

}  // namespace nimbra
}  // namespace orvia
