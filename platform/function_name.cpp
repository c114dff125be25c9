#include "platform/function_name.h"

namespace platform {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the keyword "operator" of an operator's name starts, when the name
// that ends at `name_end` is one; npos otherwise ("my_operator" is not).
size_t operator_keyword_before(std::string_view text, size_t name_end) {
  static constexpr std::string_view kKeyword = "operator";
  size_t at = text.rfind(kKeyword, name_end);
  while (at != std::string_view::npos) {
    const size_t after = at + kKeyword.size();
    const bool starts_word = at == 0 || text[at - 1] == ':' || text[at - 1] == ' ';
    const bool ends_word = after <= name_end && (after == name_end || !is_name_char(text[after]));
    if (starts_word && ends_word) return at;
    if (at == 0) break;
    at = text.rfind(kKeyword, at - 1);
  }
  return std::string_view::npos;
}

// The start of the qualified name that ends at `stop`: just after the first
// blank before it that is outside angle brackets, past the '*' and '&' of a
// return type that hug the name ("char* f()").
size_t name_start_before(std::string_view text, size_t stop) {
  int angle = 0;
  size_t start = 0;
  for (size_t i = stop; i-- > 0;) {
    const char c = text[i];
    if (c == '>') ++angle;
    if (c == '<') --angle;
    if (c == ' ' && angle == 0) {
      start = i + 1;
      break;
    }
  }
  while (start < stop && (text[start] == '*' || text[start] == '&')) ++start;
  return start;
}

}  // namespace

// A pretty function text looks like
//   "void orvia::err_hander::call_proc(boost::function<void()>, xlogger_holder*)"
//   "std::vector<int> ns::cls<T>::f(int) const [with T = int]"
//   "ns::cls::cls()"
// The name is the run of characters before the parameter list's '(' back to
// the first blank outside angle brackets.
std::string_view qualified_function_name(std::string_view text) {
  // A lambda is named after the function it is written in:
  //   "orvia::task::run()::<lambda()>"  ->  "orvia::task::run()"
  // A lambda outside any function has no such name.
  const size_t lambda = text.find("::<lambda");
  if (lambda != std::string_view::npos) text = text.substr(0, lambda);
  if (text.compare(0, 7, "<lambda") == 0) return "<lambda>";

  size_t end = text.size();
  const size_t with = text.rfind(" [with ");
  if (with != std::string_view::npos) end = with;

  // Walk back from the last ')' to the '(' that opens the parameter list.
  size_t close = text.rfind(')', end == 0 ? 0 : end - 1);
  if (close == std::string_view::npos) return text.substr(0, end);
  int depth = 0;
  size_t open = std::string_view::npos;
  for (size_t i = close + 1; i-- > 0;) {
    if (text[i] == ')') ++depth;
    if (text[i] == '(' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return text.substr(0, end);
  const size_t name_end = open;

  // An operator's name holds the symbols of the operator, angle brackets and
  // blanks included ("operator<", "operator bool"): the name starts before
  // the keyword.
  const size_t keyword = operator_keyword_before(text, name_end);
  if (keyword != std::string_view::npos) {
    const size_t start = name_start_before(text, keyword);
    return text.substr(start, name_end - start);
  }

  // Drop template arguments at the end of the name ("f<int>" -> "f").
  size_t stop = name_end;
  if (stop > 0 && text[stop - 1] == '>') {
    int angle = 0;
    for (size_t i = stop; i-- > 0;) {
      if (text[i] == '>') ++angle;
      if (text[i] == '<' && --angle == 0) {
        stop = i;
        break;
      }
    }
  }

  const size_t start = name_start_before(text, stop);
  return text.substr(start, stop - start);
}

}  // namespace platform
