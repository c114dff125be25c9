// The building blocks of the records' hand-made JSON writers and readers.
//
// Text of one record: "{ ", the members separated by ",", " }". A text
// member is ` "key" : "value" ` (UTF-8, escaped as JSON requires: quote,
// backslash and control characters; other text is written unchanged), a
// number member ` "key" : 123`, a bool a number member of 1 or 0.
#pragma once

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <ostream>
#include <string>
#include <utility>

#include "bus/json/json_value.h"

namespace orvia {

// `text` as UTF-8 with '"', '\' and control characters escaped.
std::string json_escaped(const std::wstring& text);

// Writes one record's object to `out`: the constructor writes "{ ", end()
// writes " }" and returns the stream.
class conf_text_writer {
 public:
  explicit conf_text_writer(std::ostream& out);
  conf_text_writer& text(const char* key, const std::wstring& value);
  conf_text_writer& number(const char* key, int value);
  conf_text_writer& flag(const char* key, bool value);
  std::ostream& end();

 private:
  void separate();
  std::ostream& out_;
  bool first_ = true;
};

// A failure of a record's reader whose what() is a text of its own, in the
// words the user reads: it names the member, the type the member must have
// and what the text holds instead (never the value itself, which may be a
// password), as 成员"pos_x"必须是整数，这里是字符串. `Base` is the
// exception the readers have always thrown.
template <class Base>
class conf_reader_err : public Base {
 public:
  explicit conf_reader_err(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A root or entry that holds no object, a missing required member, a member
// of another type or a JSON null.
using conf_member_err = conf_reader_err<boost::bad_any_cast>;
// A numeric text that is no whole decimal int within 32 bits.
using conf_number_text_err = conf_reader_err<boost::bad_lexical_cast>;

// Reads the members of one record from a parsed value, in the order of the
// calls. Every failure throws: conf_member_err (a boost::bad_any_cast) for a
// root that holds no object, a missing required key, a value of another
// type or a JSON null; conf_number_text_err (a boost::bad_lexical_cast) for
// a numeric text that is not a whole decimal int. Members read before a
// failure keep their new values; an absent optional key leaves its member
// unchanged.
class conf_text_reader {
 public:
  enum presence { required, optional };

  // Copies the root object, so reading never changes the tree.
  explicit conf_text_reader(const json::value& root);

  // A JSON string, converted from UTF-8.
  void text(const char* key, std::wstring& member, presence p);
  // A JSON whole number within 32 bits.
  void number(const char* key, int& member, presence p);
  // A JSON whole number, or a JSON string of decimal digits with an optional
  // sign and nothing else.
  void number_or_text(const char* key, int& member, presence p);
  // A JSON whole number; nonzero is true. JSON true and false fail.
  void flag(const char* key, bool& member, presence p);

 private:
  // The member's content; null when the key is absent and optional.
  // `wanted` names the type the member must have (for the failure's text).
  const boost::any* find(const char* key, presence p, const char* wanted) const;
  json::object members_;
};

// The object a root value holds; throws conf_member_err when it holds none
// (or the handle is null).
const json::object& object_of(const json::value& root);
// The same for an array.
const json::array& array_of(const json::value& root);

}  // namespace orvia
