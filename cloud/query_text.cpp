/*
 * Every overload ends in the byte-string one, which alone encodes the value and joins the text;
 * wide strings and numbers become bytes first.
 */
#include "cloud/query_text.h"

#include "common/str_utls.h"
#include "platform/text.h"

namespace orvia {
namespace nimbra {

std::string fun_param(const std::string& function) { return url_param("fun", function); }

std::string url_param(const std::string& name, const std::wstring& value) {
  return url_param(name, platform::wide_to_utf8(value));
}

std::string url_param(const std::string& name, int value) { return url_param(name, std::to_string(value)); }

std::string url_param(const std::string& name, const std::string& value) {
  // Only the value is encoded; `name` goes in unchanged.
  return "&" + name + "=" + url_encode(value);
}

}  // namespace nimbra
}  // namespace orvia
