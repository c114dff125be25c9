#include "platform/function_name.h"

namespace platform {

// A pretty function text looks like
//   "void orvia::err_hander::call_proc(boost::function<void()>, xlogger_holder*)"
//   "std::vector<int> ns::cls<T>::f(int) const [with T = int]"
//   "ns::cls::cls()"
// The name is the run of characters before the parameter list's '(' back to
// the first blank outside angle brackets.
std::string_view qualified_function_name(std::string_view text) {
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

  // The start: first blank before the name that is outside angle brackets.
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
  std::string_view name = text.substr(start, stop - start);
  // Pointers and references in the return type hug the name: "char* f()".
  while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.remove_prefix(1);
  return name;
}

}  // namespace platform
