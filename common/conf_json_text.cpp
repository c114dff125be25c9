/*
 * Writes records as JSON text straight to a stream and reads them back, member by member, from a
 * parsed tree. On the writing side each member call first puts the comma it needs, so the calls
 * must run in output order with end() last. On the reading side find() settles absence and null,
 * then the type is checked, and a member is assigned only after its checks have passed.
 */
#include "common/conf_json_text.h"

#include <cstdio>
#include <typeinfo>

#include <boost/lexical_cast.hpp>

#include "common/str_utls.h"

namespace orvia {

std::string json_escaped(const std::wstring& text) {
  // Converting first lets the loop work on bytes: in UTF-8 every byte of a multi-byte character is
  // 0x80 or above, so none can be taken for a quote or backslash.
  const std::string utf8 = wstring_to_multibyte(text, kCodePageUtf8);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out;
}

conf_text_writer::conf_text_writer(std::ostream& out) : out_(out) { out_ << "{ "; }

void conf_text_writer::separate() {
  if (!first_) out_ << ",";
  first_ = false;
}

conf_text_writer& conf_text_writer::text(const char* key, const std::wstring& value) {
  separate();
  // Only the value is escaped; the key goes out as given, so it must need no escaping.
  out_ << " \"" << key << "\" : \"" << json_escaped(value) << "\" ";
  return *this;
}

conf_text_writer& conf_text_writer::number(const char* key, int value) {
  separate();
  out_ << " \"" << key << "\" : " << value;
  return *this;
}

conf_text_writer& conf_text_writer::flag(const char* key, bool value) { return number(key, value ? 1 : 0); }

std::ostream& conf_text_writer::end() { return out_ << " }"; }

namespace {

// The user's words for the types of the value tree.
const char* kind_of(const boost::any& content) {
  if (content.empty()) return "null";
  const std::type_info& type = content.type();
  if (type == typeid(std::string)) return "字符串";
  if (type == typeid(int)) return "整数";
  if (type == typeid(double)) return "小数或超出32位的数";
  if (type == typeid(bool)) return "true或false";
  if (type == typeid(json::object)) return "对象";
  if (type == typeid(json::array)) return "数组";
  return "其他值";
}

const char* const kText = "字符串";
const char* const kNumber = "整数";
const char* const kNumberOrText = "整数或十进制数字的字符串";
const char* const kFlag = "整数（0或1）";

[[noreturn]] void throw_wrong_kind(const char* key, const char* wanted, const boost::any& content) {
  throw conf_member_err(std::string("成员\"") + key + "\"必须是" + wanted + "，这里是" + kind_of(content));
}

// The content as a T, or conf_member_err naming the member.
template <class T>
const T& content_as(const char* key, const char* wanted, const boost::any& content) {
  // The pointer form of any_cast returns null on a mismatch instead of throwing, which leaves room
  // for the error that names the member. The match is exact: a double or a bool is not accepted as
  // an int.
  const T* value = boost::any_cast<T>(&content);
  if (!value) throw_wrong_kind(key, wanted, content);
  return *value;
}

template <class T>
const T& root_as(const json::value& root, const char* wanted) {
  // A null handle has no content for kind_of to describe, so it gets its own text.
  if (!root) throw conf_member_err(std::string("内容必须是") + wanted + "，这里什么也没有");
  const T* value = boost::any_cast<T>(root.get());
  if (!value) throw conf_member_err(std::string("内容必须是") + wanted + "，这里是" + kind_of(*root));
  return *value;
}

}  // namespace

const json::object& object_of(const json::value& root) { return root_as<json::object>(root, "对象"); }

const json::array& array_of(const json::value& root) { return root_as<json::array>(root, "数组"); }

conf_text_reader::conf_text_reader(const json::value& root) : members_(object_of(root)) {}

const boost::any* conf_text_reader::find(const char* key, presence p, const char* wanted) const {
  const auto found = members_.find(key);
  if (found == members_.end()) {
    // Optional excuses only an absent key; a key present with a null value still throws below.
    if (p == optional) return nullptr;
    throw conf_member_err(std::string("缺少成员\"") + key + "\"（" + wanted + "）");
  }
  // Stands in for the null handle, so that kind_of reports "null" without dereferencing it.
  static const boost::any nothing;
  if (!found->second) throw_wrong_kind(key, wanted, nothing);
  return found->second.get();
}

void conf_text_reader::text(const char* key, std::wstring& member, presence p) {
  if (const boost::any* content = find(key, p, kText))
    member = multibyte_to_wstring(content_as<std::string>(key, kText, *content), kCodePageUtf8);
}

void conf_text_reader::number(const char* key, int& member, presence p) {
  if (const boost::any* content = find(key, p, kNumber)) member = content_as<int>(key, kNumber, *content);
}

void conf_text_reader::number_or_text(const char* key, int& member, presence p) {
  const boost::any* content = find(key, p, kNumberOrText);
  if (!content) return;
  if (const std::string* text = boost::any_cast<std::string>(content)) {
    try {
      // The whole string must convert: "-5" gives -5, while "", "12a", " 12" and "2147483648" (one
      // above the int maximum) throw and leave the member as it was.
      member = boost::lexical_cast<int>(*text);
    } catch (const boost::bad_lexical_cast&) {
      throw conf_number_text_err(std::string("成员\"") + key + "\"必须是" + kNumberOrText +
                                 "，这里的字符串不是32位整数");
    }
  } else {
    // Content that is neither string nor int fails here, with a text that names both accepted
    // forms.
    member = content_as<int>(key, kNumberOrText, *content);
  }
}

void conf_text_reader::flag(const char* key, bool& member, presence p) {
  if (const boost::any* content = find(key, p, kFlag)) member = content_as<int>(key, kFlag, *content) != 0;
}

}  // namespace orvia
