// The reply reader of the cloud service. Every reply body is one JSON object
//   { "result" : "true" | <another string>, "data" : <answer or error text> }
// On success "data" is read into the caller's result; on failure it is the
// service's error text.
#pragma once

#include <istream>
#include <string>

#include "cloud/nimbra_api.h"

struct xlogger_holder;

namespace orvia {
namespace svc_utls {

// Reads the whole stream as a reply envelope. Result types and what "data"
// must hold:
//   std::string                         a string
//   cube_item::sptr_vector_t            an array of cube objects, appended
//                                       (the vector is not emptied first)
//   cube_item::sptr                an object; out is reset to a new item
//   user_profile::sptr             an object; out is reset to a new user
// Returns true and fills out when "result" is the string "true"; otherwise
// stores "data" (a string) in err and returns false. Raises nimbra_err
// "remote call return result err!  data:" + body when the body is not one
// JSON object, and "error: <what> data:" + body when a member is missing or
// of the wrong type. With a log, writes the body at debug level; the value
// of every "password" member is blanked in log lines and error texts.
template <class Result>
NIMBRA_API bool remote_call(std::istream& in, Result& out, std::string& err, xlogger_holder* log);

// `body` with the value of every "password" member emptied, all other bytes
// unchanged.
NIMBRA_API std::string without_password_values(const std::string& body);

}  // namespace svc_utls
}  // namespace orvia
