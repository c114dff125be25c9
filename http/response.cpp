/*
 * Decides how a response's body is delimited and whether its head leaves any doubt about that. The
 * status is looked at first, then the transfer coding, then Content-Length, and content_length and
 * framing_fault follow the same order. unambiguous_framing is stricter and reads the raw header
 * values itself.
 */
#include "http/response.h"

#include <strings.h>

#include <boost/algorithm/string/trim.hpp>

namespace http {

response::response() : content_length_cache(-2), status(0), framed_cleanly(false) {}

namespace {

bool bodiless_status(int status) { return (status >= 100 && status <= 199) || status == 204 || status == 304; }

}  // namespace

int response::content_length() {
  if (content_length_cache != -2) return content_length_cache;
  content_length_cache = -1;
  if (bodiless_status(status)) {
    content_length_cache = 0;
    return 0;
  }
  // A transfer coding overrides any Content-Length, so the lengths are not even parsed; -1 sends
  // the caller on to is_chunked.
  if (final_transfer_coding(headers) != transfer_coding::absent) return content_length_cache;
  const int length = list_content_length(headers);
  if (length != -1) content_length_cache = length;
  return content_length_cache;
}

const char* response::framing_fault() const {
  if (bodiless_status(status)) return nullptr;
  const transfer_coding coding = final_transfer_coding(headers);
  if (coding == transfer_coding::absent) return nullptr;
  if (version == "HTTP/1.0") return "Transfer-Encoding in an HTTP/1.0 response";
  if (count_headers(headers, "Content-Length") > 0) return "Content-Length with Transfer-Encoding";
  if (coding == transfer_coding::faulty) return "bad transfer coding";
  return nullptr;
}

void response::clear_head() {
  // A 0 cached for a 1xx status would otherwise make the final response look bodiless.
  content_length_cache = -2;
  version.clear();
  status = 0;
  message.clear();
  headers.clear();
  framed_cleanly = false;
}

bool unambiguous_framing(const header_list& headers) {
  int codings = 0;
  bool chunked = false;
  std::string length;
  bool lengths = false;
  for (const auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), "Transfer-Encoding") == 0) {
      ++codings;
      // An exact comparison: "Chunked" or "gzip, chunked" does not count as clean.
      chunked = header.second == "chunked";
    } else if (::strcasecmp(header.first.c_str(), "Content-Length") == 0) {
      std::size_t start = 0;
      // The bound includes the end, so an empty last item is seen too. "5, 5" gives "5" twice and
      // passes; "5," gives "5" and then an empty value, which differs and returns false.
      while (start <= header.second.size()) {
        std::size_t end = header.second.find(',', start);
        if (end == std::string::npos) end = header.second.size();
        const std::string value = boost::algorithm::trim_copy(header.second.substr(start, end - start));
        if (lengths && value != length) return false;
        length = value;
        lengths = true;
        start = end + 1;
      }
    }
  }
  if (codings == 0) return true;
  return codings == 1 && chunked && !lengths;
}

}  // namespace http
