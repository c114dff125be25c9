#include "bus/json/json_parse.h"

#include <cstring>

#include "bus/json/json_grammar.h"

namespace json {
namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A thread's reader: the grammar, whose rules Spirit builds on the first
// parse and keeps until the thread ends, and the state it builds on.
struct reader {
  build_state state;
  json::grammar<char> grammar{state};
};

// Leaves the reader empty however the parse ends (a failed allocation
// included), so a thread keeps no tree or part of one between parses.
struct clear_on_exit {
  build_state& state;
  ~clear_on_exit() { state.clear(); }
};

value empty_value() { return boost::make_shared<boost::any>(); }

}  // namespace

value json_parse(std::string::const_iterator first, std::string::const_iterator last) {
  if (first == last) return empty_value();
  const char* begin = &*first;
  const char* const end = begin + (last - first);
  // A byte order mark, as editors on Windows save UTF-8.
  if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;

  thread_local reader thread_reader;
  build_state& state = thread_reader.state;
  const clear_on_exit clear{state};
  const sc::parse_info<const char*> info = sc::parse(begin, end, thread_reader.grammar, space_parser());
  // White space after the closing brace is allowed: editors and installers
  // end files with a line break.
  const char* stop = info.stop;
  while (stop != end && is_white_space(*stop)) ++stop;
  if (!info.hit || stop != end || !state.open.empty() || !state.last) return empty_value();
  return std::move(state.last);
}

value json_parse(const std::string& text) { return json_parse(text.cbegin(), text.cend()); }

}  // namespace json
