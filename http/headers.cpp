#include "http/headers.h"

#include <strings.h>

#include <boost/lexical_cast.hpp>

namespace http {

std::string find_header(const header_list& headers, const std::string& name) {
  for (const auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  }
  return std::string();
}

bool is_chunked_coding(const header_list& headers) { return find_header(headers, "Transfer-Encoding") == "chunked"; }

int parse_content_length(const std::string& value) {
  const int length = boost::lexical_cast<int>(value);
  // A negative length would be taken as a huge unsigned count of body bytes.
  if (length < 0) boost::throw_exception(boost::bad_lexical_cast(typeid(std::string), typeid(int)));
  return length;
}

}  // namespace http
