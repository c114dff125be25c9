#include "http/response.h"

namespace http {

response::response() : content_length_cache(-2), status(0) {}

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
  content_length_cache = -2;
  version.clear();
  status = 0;
  message.clear();
  headers.clear();
}

}  // namespace http
