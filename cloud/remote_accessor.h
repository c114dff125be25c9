// The transport abstraction of the cloud client, the platform core's
// downloads and the updater: one GET and two multipart POSTs, each run
// synchronously on the caller's thread. Implementations: curl_accessor (the
// network) and local_cache_racs_proxy (the reply cache around it).
// An accessor is used by one thread at a time.
#pragma once

#include <boost/shared_ptr.hpp>
#include <istream>
#include <ostream>

#include "cloud/acs_result.h"

struct xlogger_holder;

namespace orvia {

class __attribute__((visibility("default"))) remote_accessor {
 public:
  typedef boost::shared_ptr<remote_accessor> sptr;

  virtual ~remote_accessor() = default;

  // GETs `url` and writes the body to `out`, whatever the status. `log` may
  // be null; `timeout_s` bounds the whole transfer.
  virtual acs_result get(const char* url, std::ostream& out, xlogger_holder* log, int timeout_s) = 0;

  // POSTs a multipart form of one part `postname` holding the file
  // `filename` (its name and guessed type are sent); the reply body goes to
  // `out`. The log is not written.
  virtual acs_result post(const char* url, const char* postname, const char* filename, std::ostream& out,
                          xlogger_holder* log = nullptr, int timeout_s = 10) = 0;

  // POSTs a multipart form of one part `postname` holding everything `in`
  // delivers (at most 3,145,728 bytes, else remote_err "stream length is too
  // large" before any connection), with the content type "byte".
  virtual acs_result post(const char* url, const char* postname, std::istream& in, std::ostream& out,
                          xlogger_holder* log = nullptr, int timeout_s = 10) = 0;
};

}  // namespace orvia
