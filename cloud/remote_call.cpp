/*
 * Turns a service reply into a typed result. The reply is read whole and parsed as an envelope
 * object whose "result" decides how "data" is read: as the payload, through the read_data overload
 * for the result type, or as the error text. A refusal by the service comes back as false with
 * `err` filled, while a malformed reply raises nimbra_err. Logs and exception texts use a copy of
 * the body with its password values emptied.
 */
#include "cloud/remote_call.h"

#include <boost/make_shared.hpp>
#include <stdexcept>

#include "bus/json/json_parse.h"
#include "common/cube_item.h"
#include "common/orvia_err.h"
#include "common/user_profile.h"
#include "platform/context/xlogger.h"
#include "platform/text.h"

namespace orvia {
namespace svc_utls {
namespace {

// The last, short read fails the stream but still leaves a count in gcount(), so the tail is kept.
std::string read_all(std::istream& in) {
  std::string body;
  char piece[1024];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) body.append(piece, static_cast<std::size_t>(in.gcount()));
  return body;
}

// A member the envelope must have; a missing one counts as one of the wrong
// type.
const json::value& member(const json::object& envelope, const char* name) {
  const auto found = envelope.find(name);
  if (found == envelope.end() || !found->second) throw std::runtime_error(std::string("no member ") + name);
  return found->second;
}

void read_data(const json::value& data, std::string& out) { out = boost::any_cast<std::string>(*data); }

// Appends without clearing `out`; if an element throws, those before it stay in.
void read_data(const json::value& data, cube_item::sptr_vector_t& out) {
  for (const json::value& element : boost::any_cast<const json::array&>(*data)) {
    auto item = boost::make_shared<cube_item>();
    read_cube_item(element, *item);
    out.push_back(item);
  }
}

void read_data(const json::value& data, cube_item::sptr& out) {
  out = boost::make_shared<cube_item>();
  read_cube_item(data, *out);
}

void read_data(const json::value& data, user_profile::sptr& out) {
  out = boost::make_shared<user_profile>();
  read_user_profile(data, *out);
}

[[noreturn]] void raise(const std::string& utf8) { throw nimbra_err(platform::utf8_to_wide(utf8).c_str()); }

}  // namespace

// Scans for the key "password" followed by a colon and a string, and drops
// the string's content. Inside JSON strings a double quote is escaped, so an
// unescaped "password" followed by a colon can only be a key.
std::string without_password_values(const std::string& body) {
  static const std::string kKey = "\"password\"";
  std::string shown;
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = body.find(kKey, at)) != std::string::npos) {
    std::size_t p = body.find_first_not_of(" \t\r\n", at + kKey.size());
    at += kKey.size();
    if (p == std::string::npos || body[p] != ':') continue;
    p = body.find_first_not_of(" \t\r\n", p + 1);
    if (p == std::string::npos || body[p] != '"') continue;
    std::size_t end = p + 1;
    while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
    // A backslash as the last byte steps `end` one past the size, and the final append would then
    // throw out_of_range.
    if (end >= body.size()) end = body.size();
    // Copies through the opening quote and resumes at the closing one: in {"password":"ab"} the
    // quotes are at 12 and 15, so bytes 0 to 12 are kept and 13 to 14 dropped.
    shown.append(body, copied, p + 1 - copied);
    copied = end;
    at = end;
  }
  shown.append(body, copied, std::string::npos);
  return shown;
}

template <class Result>
bool remote_call(std::istream& in, Result& out, std::string& err, xlogger_holder* log) {
  const std::string body = read_all(in);
  const std::string shown = without_password_values(body);
  XLOG_AT_NAMED(log, log_debug, "orvia::svc_utls::remote_call") << "REMOTE_RETURN:" << shown;

  const json::value root = json::json_parse(body);
  // The pointer form of any_cast gives null on a wrong type, so unparsable and non-object replies
  // share one error.
  const json::object* envelope = root ? boost::any_cast<json::object>(root.get()) : nullptr;
  if (envelope == nullptr) raise("remote call return result err!  data:" + shown);

  bool success = false;
  std::string error_text;
  try {
    // "result" must hold a string; a JSON boolean fails the cast and raises.
    success = boost::any_cast<const std::string&>(*member(*envelope, "result")) == "true";
    const json::value& data = member(*envelope, "data");
    if (success)
      read_data(data, out);
    else
      error_text = boost::any_cast<std::string>(*data);
  } catch (const orvia_err&) {
    // Caught first so that the handler below cannot reword it.
    throw;
  } catch (const std::exception& e) {
    raise(std::string("error: ") + e.what() + " data:" + shown);
  }
  if (!success) {
    err = error_text;
    return false;
  }
  return true;
}

// The template body is visible only here, so a new result type needs a read_data overload and an
// instantiation line.
template NIMBRA_API bool remote_call<std::string>(std::istream&, std::string&, std::string&, xlogger_holder*);
template NIMBRA_API bool remote_call<cube_item::sptr_vector_t>(std::istream&, cube_item::sptr_vector_t&, std::string&,
                                                              xlogger_holder*);
template NIMBRA_API bool remote_call<cube_item::sptr>(std::istream&, cube_item::sptr&, std::string&,
                                                          xlogger_holder*);
template NIMBRA_API bool remote_call<user_profile::sptr>(std::istream&, user_profile::sptr&, std::string&,
                                                             xlogger_holder*);

}  // namespace svc_utls
}  // namespace orvia
