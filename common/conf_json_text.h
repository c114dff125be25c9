// The building blocks of the records' hand-made JSON writers and readers.
//
// Text of one record: "{ ", the members separated by ",", " }". A text
// member is ` "key" : "value" ` (UTF-8, escaped as JSON requires: quote,
// backslash and control characters; other text is written unchanged), a
// number member ` "key" : 123`, a bool a number member of 1 or 0.
#pragma once

#include <ostream>
#include <string>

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

// Reads the members of one record from a parsed value, in the order of the
// calls. Every failure throws: boost::bad_any_cast for a root that holds no
// object, a missing required key, a value of another type or a JSON null;
// boost::bad_lexical_cast for a numeric text that is not a whole decimal int.
// Members read before a failure keep their new values; an absent optional
// key leaves its member unchanged.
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
  const boost::any* find(const char* key, presence p) const;
  json::object members_;
};

// The object a root value holds; throws boost::bad_any_cast when it holds
// none (or the handle is null).
const json::object& object_of(const json::value& root);
// The same for an array.
const json::array& array_of(const json::value& root);

}  // namespace orvia
