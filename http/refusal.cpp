/*
 * Builds complete error replies in memory, without sending them. refusal_reply picks status, type
 * and body by kind, then puts the head in front; the two 502 kinds get their body from page, which
 * escapes the host through html_escaped.
 */
#include "http/refusal.h"

namespace http {

namespace {

// One pass over the input, so the "&" of an inserted entity is not escaped again: "a&<b" gives
// "a&amp;&lt;b".
std::string html_escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only host is escaped; title and text go in as they are and must be valid HTML already.
std::string page(const char* title, const char* text, const std::string& host) {
  std::string body =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
      "</title></head>\n<body><h3>" + title + "</h3>\n<p>";
  if (!host.empty()) body += "服务器：" + html_escaped(host) + "<br>";
  body += std::string(text) + "</p></body></html>\n";
  return body;
}

}  // namespace

int refusal_status(refusal kind) {
  switch (kind) {
    case refusal::bad_request: return 400;
    case refusal::not_carried: return 501;
    // Both unreachable and bad_reply end here; a new kind would too, and needs its own case in
    // refusal_reply.
    default: return 502;
  }
}

std::string refusal_reply(refusal kind, const std::string& host, bool head_only) {
  std::string status;
  std::string type;
  std::string body;
  switch (kind) {
    case refusal::bad_request:
      status = "400 Bad Request";
      type = "text/plain; charset=utf-8";
      body = "400 Bad Request: the request cannot be read.\n";
      break;
    case refusal::not_carried:
      status = "501 Not Implemented";
      type = "text/plain; charset=utf-8";
      body = "501 Not Implemented: this proxy carries plain HTTP only; CONNECT is not supported.\n";
      break;
    case refusal::unreachable:
      status = "502 Bad Gateway";
      type = "text/html; charset=utf-8";
      body = page("无法连接游戏服务器", "请检查网络连接，稍后刷新页面重试。", host);
      break;
    case refusal::bad_reply:
      status = "502 Bad Gateway";
      type = "text/html; charset=utf-8";
      body = page("游戏服务器的回复无法识别", "请稍后刷新页面重试。", host);
      break;
  }
  std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n";
  if (!head_only) reply += body;
  return reply;
}

}  // namespace http
