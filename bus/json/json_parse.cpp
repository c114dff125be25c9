#include "bus/json/json_parse.h"

#include "bus/json/json_grammar.h"

namespace json {
namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The grammar recurses once per nesting level, so a deep text would exhaust
// the stack before it could fail. This scan finds the deepest level of
// brackets outside strings first; the parse never recurses deeper than that.
bool nesting_within(std::string::const_iterator first, std::string::const_iterator last, int limit) {
  int depth = 0;
  bool in_string = false;
  for (auto p = first; p != last; ++p) {
    const char c = *p;
    if (in_string) {
      if (c == '\\') {
        if (++p == last) break;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

}  // namespace

value json_parse(std::string::const_iterator first, std::string::const_iterator last) {
  if (!nesting_within(first, last, max_nesting)) return boost::make_shared<boost::any>();
  json::stack stack;
  json::grammar<char> grammar(stack);
  const sc::parse_info<std::string::const_iterator> info = sc::parse(first, last, grammar, sc::space_p);
  // White space after the closing brace is allowed: editors and installers
  // end files with a line break.
  auto stop = info.stop;
  while (stop != last && is_white_space(*stop)) ++stop;
  if (info.hit && stop == last && stack.size() == 1) return stack.back();
  return boost::make_shared<boost::any>();
}

value json_parse(const std::string& text) { return json_parse(text.cbegin(), text.cend()); }

}  // namespace json
