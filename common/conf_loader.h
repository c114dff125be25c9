// The one loader of configuration files: the file's text through the JSON
// reader (bus/json) into a record through the record's reader, every
// failure turned into orvia::conf_err. Error texts name the file, never its
// content: a damaged profile file must not put its password into a log.
//
// Thread-safe: no state; the record is the caller's to guard.
#pragma once

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <exception>
#include <istream>
#include <string>

#include "bus/json/json_value.h"
#include "common/conf_file.h"

namespace orvia {

// Parses `text`, the content of the file `file`. Throws conf_err
// "load conf failed! content : " followed by `file` when the text is not one
// JSON object (an empty file included).
json::value parse_conf_text(const std::string& text, const std::wstring& file);

// Throws conf_err "解析json内容失败! " followed by the failure's own text,
// " : " and `file`: a record's reader refused the text of `file`.
[[noreturn]] void throw_conf_reader_failure(const std::exception& failure, const std::wstring& file);

// Fills `record` from `text`, the content of `file`, with `read` (a record
// reader of common/, such as read_user_profile). Throws conf_err: see
// parse_conf_text, and throw_conf_reader_failure for a member of the wrong
// type (boost::bad_any_cast) or a numeric text that is no number
// (boost::bad_lexical_cast). On a reader failure the members read before it
// keep their new values; on a parse failure the record is untouched. Other
// exceptions pass through.
template <class Record>
void load_conf(const std::string& text, const std::wstring& file, Record& record,
               void (*read)(const json::value&, Record&)) {
  const json::value root = parse_conf_text(text, file);
  try {
    read(root, record);
  } catch (const boost::bad_any_cast& e) {
    throw_conf_reader_failure(e, file);
  } catch (const boost::bad_lexical_cast& e) {
    throw_conf_reader_failure(e, file);
  }
}

// The same from the rest of the stream `in` (read to its end).
template <class Record>
void load_conf(std::istream& in, const std::wstring& file, Record& record, void (*read)(const json::value&, Record&)) {
  std::string text;
  char piece[1024];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) text.append(piece, static_cast<size_t>(in.gcount()));
  load_conf(text, file, record, read);
}

// The same from the file `path`: false, the record untouched, when the file
// does not open for reading (read_conf_text); true once it is loaded.
template <class Record>
bool load_conf_file(const std::wstring& path, Record& record, void (*read)(const json::value&, Record&)) {
  std::string text;
  if (!read_conf_text(path, text)) return false;
  load_conf(text, path, record, read);
  return true;
}

}  // namespace orvia
