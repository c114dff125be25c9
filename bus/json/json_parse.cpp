#include "bus/json/json_parse.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

reader& thread_reader() {
  thread_local reader one_per_thread;
  return one_per_thread;
}

// Runs the grammar over [begin, end) and leaves the tree, if any, in the
// reader's state.
bool parse_with(reader& r, const char* begin, const char* end) {
  const sc::parse_info<const char*> info = sc::parse(begin, end, r.grammar, space_parser());
  // White space after the closing brace is allowed: editors and installers
  // end files with a line break.
  const char* stop = info.stop;
  while (stop != end && is_white_space(*stop)) ++stop;
  return info.hit && stop == end && r.state.open.empty() && r.state.last;
}

// Spirit keeps each thread's rule definitions under one process-wide key that
// the first parse creates through boost::call_once. The process's first parse
// runs under the guard of a function-local static, so creating that key comes
// before every other parse in a way ThreadSanitizer follows too (it does not
// see how boost::call_once synchronizes).
void create_definitions_key() {
  static const bool created = [] {
    static const char empty_object[] = "{}";
    reader& r = thread_reader();
    const clear_on_exit clear{r.state};
    return parse_with(r, empty_object, empty_object + 2);
  }();
  (void)created;
}

}  // namespace

json::object object_of_members(json::pair* first, json::pair* last) {
  const auto by_name = [](const json::pair& a, const json::pair& b) { return a.first < b.first; };
  // Strictly ascending names need neither sorting nor merging.
  const bool ordered =
      std::adjacent_find(first, last, [&](const json::pair& a, const json::pair& b) { return !by_name(a, b); }) == last;
  if (!ordered) {
    // Stable, so equal names stay in text order. A record's handful of
    // members sort in place; std::stable_sort would take a buffer first.
    if (last - first <= 32) {
      for (json::pair* next = first + 1; next < last; ++next) {
        json::pair moving = std::move(*next);
        json::pair* hole = next;
        for (; hole != first && by_name(moving, *(hole - 1)); --hole) *hole = std::move(*(hole - 1));
        *hole = std::move(moving);
      }
    } else {
      std::stable_sort(first, last, by_name);
    }
  }
  json::object::sequence_type sorted;
  sorted.reserve(static_cast<std::size_t>(last - first));
  for (json::pair* member = first; member != last; ++member) {
    // Equal names are neighbours now, in text order: the later one wins.
    if (!ordered && !sorted.empty() && sorted.back().first == member->first) {
      sorted.back().second = std::move(member->second);
    } else {
      sorted.push_back(std::move(*member));
    }
  }
  json::object members;
  members.adopt_sequence(boost::container::ordered_unique_range, std::move(sorted));
  return members;
}

value json_parse(std::string::const_iterator first, std::string::const_iterator last) {
  if (first == last) return empty_value();
  const char* begin = &*first;
  const char* const end = begin + (last - first);
  // A byte order mark, as editors on Windows save UTF-8.
  if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;

  create_definitions_key();
  reader& r = thread_reader();
  const clear_on_exit clear{r.state};
  if (!parse_with(r, begin, end)) return empty_value();
  return std::move(r.state.last);
}

value json_parse(const std::string& text) { return json_parse(text.cbegin(), text.cend()); }

}  // namespace json
