// multipart/form-data (RFC 7578) as the test server reads it: parts between
// "--boundary" lines, each a block of header lines, an empty line and the
// part's bytes up to the CRLF before the next boundary line.
#include <strings.h>

#include "tests/support/http_test_server.h"

namespace test_support {
namespace {

// The value of `name`="..." (or name=token) inside a header value.
std::string parameter_of(const std::string& header_value, const std::string& name) {
  std::size_t at = 0;
  while ((at = header_value.find(name + "=", at)) != std::string::npos) {
    // Looking for name= also hits the tail of filename=, so a hit counts only at the start of the
    // value or after a space or semicolon. In form-data; filename="a"; name="b" the first hit
    // follows the e of filename and is passed over, and the second gives b.
    const bool starts_word = at == 0 || header_value[at - 1] == ' ' || header_value[at - 1] == ';';
    at += name.size() + 1;
    if (!starts_word) continue;
    if (at < header_value.size() && header_value[at] == '"') {
      // An unclosed quote takes the rest of the value; a backslash before a quote is not treated
      // as an escape.
      const auto close = header_value.find('"', at + 1);
      return header_value.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    }
    const auto end = header_value.find(';', at);
    return header_value.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return "";
}

void read_part_headers(const std::string& block, multipart_part& part) {
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find("\r\n", start);
    // The caller cuts the block before its final CRLF, so the last line has none; start then lands
    // past the end and the loop stops.
    if (end == std::string::npos) end = block.size();
    const std::string line = block.substr(start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      const std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (::strcasecmp(name.c_str(), "Content-Disposition") == 0) {
        part.name = parameter_of(value, "name");
        part.filename = parameter_of(value, "filename");
      } else if (::strcasecmp(name.c_str(), "Content-Type") == 0) {
        part.content_type = value;
      }
    }
    start = end + 2;
  }
}

}  // namespace

std::vector<multipart_part> parse_multipart(const std::string& content_type, const std::string& body) {
  std::vector<multipart_part> parts;
  const std::string boundary = parameter_of(content_type, "boundary");
  // An empty boundary would leave a bare "--" as delimiter, which could match anywhere in the
  // body.
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    at += delimiter.size();
    // A delimiter at the very end of the body compares as an empty string here, which matches
    // neither case and ends the loop.
    if (body.compare(at, 2, "--") == 0) break;  // the closing delimiter
    if (body.compare(at, 2, "\r\n") != 0) break;
    at += 2;
    const auto head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string::npos) break;
    multipart_part part;
    read_part_headers(body.substr(at, head_end - at), part);
    const auto content_start = head_end + 4;
    const auto next = body.find("\r\n" + delimiter, content_start);
    // A part with no delimiter after it is dropped, while the parts before it are still returned.
    if (next == std::string::npos) break;
    part.body = body.substr(content_start, next - content_start);
    parts.push_back(std::move(part));
    // Skipping the CRLF puts at on the next delimiter, where the top of the loop expects it.
    at = next + 2;
  }
  return parts;
}

}  // namespace test_support
