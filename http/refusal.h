// The replies the proxy writes itself when an exchange cannot go on and
// nothing has been sent to the client yet: 400 for a request it refuses to
// pass on, 501 for a tunnel (CONNECT: the proxy carries plain HTTP only),
// 502 for an origin it cannot reach or whose reply it cannot frame. Each is a whole HTTP/1.1 message with its length and
// "Connection: close"; the connection closes after it.
#pragma once

#include <string>

namespace http {

enum class refusal {
  bad_request,   // 400: the request cannot be framed or sent on
  not_carried,   // 501: a method the proxy does not carry (CONNECT)
  unreachable,   // 502: the origin could not be resolved, reached or written to
  bad_reply,     // 502: the origin's reply cannot be framed, or it ended before one
};

// The status code of a refusal (400, 501 or 502).
int refusal_status(refusal kind);

// The reply: a 400 or 501 carries a one-line plain text body; a 502 a short
// UTF-8 HTML page in Chinese (it lands in the game's browser tab) that
// names `host` (HTML-escaped; left out when empty). With `head_only` (the
// request was a HEAD) the body is left out and its length still announced.
std::string refusal_reply(refusal kind, const std::string& host, bool head_only);

}  // namespace http
