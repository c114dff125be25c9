/*
 * Builds an outcome with its own empty trace and marks it failed; fail appends its text, so
 * earlier words such as the address stay.
 */
#include "cloud/acs_result.h"

#include <boost/make_shared.hpp>

namespace orvia {

acs_result::acs_result() : acs_result(true) {}

acs_result::acs_result(bool ok) : ok(ok), code(0), msg(boost::make_shared<std::stringstream>()) {}

void acs_result::fail(const std::string& text) {
  ok = false;
  *msg << text;
}

void acs_result::fail(int failure_code, const std::string& text) {
  code = failure_code;
  fail(text);
}

std::string acs_result::message() const { return msg->str(); }

}  // namespace orvia
