/*
 * Turns loosely typed JSON nodes into integers and wide text, for two tree types with matching
 * rules. The 64-bit readers do the real work: the int readers clamp their result, and the text
 * readers print it for numbers. Strings go through leading_number and reals through real_to_int64,
 * so out-of-range values saturate instead of wrapping. The member lookups return references, with
 * a shared null node standing in for a missing member, so lookups can be chained.
 */
#include "browser/json_utls.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>

#include <boost/make_shared.hpp>

#include "common/str_utls.h"

namespace orvia {
namespace {

// Casting NaN or an out-of-range double to an integer is undefined, so those cases are taken out
// first. The literal rounds to 2^63, one more than the largest int64, which is why equality also
// saturates. In range, -2.7 gives -2.
std::int64_t real_to_int64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

// "12abc" gives 12, and a text with no leading number gives 0.
std::int64_t leading_number(const std::string& text) {
  // strtoll reads what atoi reads (spaces, a sign, digits) and saturates at
  // the range's ends instead of overflowing.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<std::int64_t>(value);
}

// 5000000000 becomes 2147483647, where a plain cast would keep only the low 32 bits.
int clamped_to_int(std::int64_t wide) {
  if (wide > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (wide < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(wide);
}

std::int64_t json_to_int64(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue: {
      const Json::UInt64 u = value.asUInt64();
      // A plain cast of a value above the signed maximum would come out negative.
      return u > static_cast<Json::UInt64>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
    }
    case Json::realValue:
      return real_to_int64(value.asDouble());
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    case Json::stringValue:
      return leading_number(value.asString());
    default:
      return 0;
  }
}

int json_to_int(const Json::Value& value) { return clamped_to_int(json_to_int64(value)); }

// Numbers pass through json_to_int64 first, so 3.9 becomes "3".
std::wstring json_to_wstring(const Json::Value& value, unsigned code_page) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return std::to_wstring(json_to_int64(value));
    case Json::stringValue:
      return multibyte_to_wstring(value.asString(), code_page);
    default:
      return std::wstring();
  }
}

// The pointer is followed unchecked, so value must hold a node. any_cast matches the exact stored
// type: a number stored as anything but int or double reads as 0.
std::int64_t json_to_int64(const json::value& value) {
  const boost::any& node = *value;
  if (const int* number = boost::any_cast<int>(&node)) return *number;
  if (const double* number = boost::any_cast<double>(&node)) return real_to_int64(*number);
  if (const bool* flag = boost::any_cast<bool>(&node)) return *flag ? 1 : 0;
  if (const std::string* text = boost::any_cast<std::string>(&node)) return leading_number(*text);
  return 0;
}

int json_to_int(const json::value& value) { return clamped_to_int(json_to_int64(value)); }

std::wstring json_to_wstring(const json::value& value, unsigned code_page) {
  const boost::any& node = *value;
  if (node.type() == typeid(int) || node.type() == typeid(double)) return std::to_wstring(json_to_int64(value));
  if (const std::string* text = boost::any_cast<std::string>(&node)) return multibyte_to_wstring(*text, code_page);
  return std::wstring();
}

bool parse_json_text(const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception&) {
    // The parse may have filled part of the tree before it threw, so root is put back to null.
    root = Json::Value();
    return false;
  }
}

const Json::Value& json_member(const Json::Value& value, const char* key) {
  if (!value.isObject()) return Json::Value::nullSingleton();
  const Json::Value* found = value.find(key, key + std::strlen(key));
  return found ? *found : Json::Value::nullSingleton();
}

// The reference points into the tree of value or to the static empty node, so it must not outlive
// that tree. A null pointer is accepted here, as any_cast answers null for it.
const json::value& json_member(const json::value& value, const char* key) {
  static const json::value none = boost::make_shared<boost::any>();
  const json::object* members = boost::any_cast<json::object>(value.get());
  if (!members) return none;
  const auto found = members->find(key);
  return found != members->end() ? found->second : none;
}

std::string styled_json_text(const Json::Value& root) {
  // jsoncpp marks StyledWriter as superseded; its form is the one the
  // files and pages know.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
  return writer.write(root);
#pragma GCC diagnostic pop
}

}  // namespace orvia
