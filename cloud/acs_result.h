// The outcome of one HTTP accessor operation. Accessors return it instead of
// raising on transport errors; the service layer turns a failed outcome into
// orvia::nimbra_err.
// Copies share the trace stream. Not thread-safe.
#pragma once

#include <boost/shared_ptr.hpp>
#include <sstream>
#include <string>

#include "cloud/transfer_failure.h"

namespace orvia {

struct __attribute__((visibility("default"))) acs_result {
  // ok true, code 0, an empty trace.
  acs_result();
  // The accessors start with ok false.
  explicit acs_result(bool ok);

  // Sets ok false and appends `text` to the trace.
  void fail(const std::string& text);
  // The same, and sets code.
  void fail(int code, const std::string& text);
  // A copy of the trace text.
  std::string message() const;
  // The trace stream, for appending.
  std::ostream& message_stream() { return *msg; }

  bool ok;   // the transfer finished and the server answered 200
  int code;  // 0; a libcurl code on a transport failure; else the HTTP status
  boost::shared_ptr<std::stringstream> msg;
  // The address tried, and, when ok is false because of the transfer, why
  // (kind none otherwise).
  transfer_failure failure;
};

}  // namespace orvia
