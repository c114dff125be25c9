#include "common/conf_json_text.h"

#include <cstdio>

#include <boost/lexical_cast.hpp>

#include "common/str_utls.h"

namespace orvia {

std::string json_escaped(const std::wstring& text) {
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

const json::object& object_of(const json::value& root) {
  if (!root) throw boost::bad_any_cast();
  return boost::any_cast<const json::object&>(*root);
}

const json::array& array_of(const json::value& root) {
  if (!root) throw boost::bad_any_cast();
  return boost::any_cast<const json::array&>(*root);
}

conf_text_reader::conf_text_reader(const json::value& root) : members_(object_of(root)) {}

const boost::any* conf_text_reader::find(const char* key, presence p) const {
  const auto found = members_.find(key);
  if (found == members_.end()) {
    if (p == optional) return nullptr;
    throw boost::bad_any_cast();
  }
  if (!found->second) throw boost::bad_any_cast();
  return found->second.get();
}

void conf_text_reader::text(const char* key, std::wstring& member, presence p) {
  if (const boost::any* content = find(key, p))
    member = multibyte_to_wstring(boost::any_cast<const std::string&>(*content), kCodePageUtf8);
}

void conf_text_reader::number(const char* key, int& member, presence p) {
  if (const boost::any* content = find(key, p)) member = boost::any_cast<int>(*content);
}

void conf_text_reader::number_or_text(const char* key, int& member, presence p) {
  const boost::any* content = find(key, p);
  if (!content) return;
  if (const std::string* text = boost::any_cast<std::string>(content)) {
    member = boost::lexical_cast<int>(*text);
  } else {
    member = boost::any_cast<int>(*content);
  }
}

void conf_text_reader::flag(const char* key, bool& member, presence p) {
  if (const boost::any* content = find(key, p)) member = boost::any_cast<int>(*content) != 0;
}

}  // namespace orvia
