// The JSON grammar in Boost.Spirit classic. Its semantic actions build the
// value tree as the text goes by: an opening bracket puts a new container on
// the stack of open ones, every value read joins the members or elements
// waiting for their container, and the closing bracket makes the container
// from them in one block.
// Used only by json_parse, which keeps one grammar per thread and reuses it.
#pragma once

#include <string>
#include <vector>

#include <boost/make_shared.hpp>
// A failed match of a character parser copies its unset char attribute; with
// the sanitizers' inlining g++ reports that copy (a trivial one, never read).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <boost/spirit/include/classic_core.hpp>
#pragma GCC diagnostic pop

#include "bus/json/json_number.h"
#include "bus/json/json_parse.h"
#include "bus/json/json_string.h"
#include "bus/json/json_value.h"

namespace json {

namespace sc = boost::spirit::classic;

// What the grammar's actions build on during one parse. A parse starts and
// ends with all of it empty; its vectors keep their room from one parse to
// the next, up to kept_bytes each.
struct build_state {
  // An object or array whose closing bracket is still to come: where its
  // members (or elements) start in `members` (or `elements`).
  struct open_container {
    bool is_object;
    std::size_t first;
  };
  // The open objects and arrays, innermost last.
  std::vector<open_container> open;
  // The members read so far of every open object, in text order, innermost
  // object's last. A member's key comes first, with an empty value that its
  // value replaces once read.
  std::vector<json::pair> members;
  // The elements read so far of every open array, innermost array's last.
  std::vector<json::value> elements;
  // The value read last, until its container takes it; after the closing
  // brace of the text, the root.
  json::value last;

  static constexpr std::size_t kept_bytes = 1 << 20;

  void clear() {
    clear_keeping_room(open);
    clear_keeping_room(members);
    clear_keeping_room(elements);
    last.reset();
  }

 private:
  // An array of a million elements leaves no 16 MB behind in the thread.
  template <typename T>
  static void clear_keeping_room(std::vector<T>& items) {
    if (items.capacity() * sizeof(T) > kept_bytes) {
      std::vector<T>().swap(items);
    } else {
      items.clear();
    }
  }
};

// The members [first, last) of one object as its map: in name order, the
// last of equal names kept (members of a text usually come unsorted, rarely
// twice). Moves them out of the range.
json::object object_of_members(json::pair* first, json::pair* last);

// The white space skipped before every token: space, tab, line feed,
// vertical tab, form feed and carriage return, whatever the locale in use.
struct space_parser : sc::char_parser<space_parser> {
  using self_t = space_parser;
  bool test(char c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
};

// A primitive parser over a byte scanner (string or number): matches what
// `scan` finds at the current position, its lexeme as the attribute. Parses
// of the text run over const char* iterators.
template <typename LexemeT, bool (*scan)(const char*, const char*, LexemeT&)>
struct lexeme_parser : sc::parser<lexeme_parser<LexemeT, scan>> {
  using self_t = lexeme_parser;
  template <typename ScannerT>
  struct result {
    using type = typename sc::match_result<ScannerT, LexemeT>::type;
  };

  template <typename ScannerT>
  typename sc::parser_result<self_t, ScannerT>::type parse(const ScannerT& scanner) const {
    LexemeT lexeme;
    const char* first = scanner.first;
    if (!scan(first, scanner.last, lexeme)) return scanner.no_match();
    const char* end = end_of(lexeme);
    scanner.first = end;
    return scanner.create_match(end - first, lexeme, first, end);
  }

 private:
  static const char* end_of(const string_lexeme& lexeme) { return lexeme.end; }
  static const char* end_of(const number_lexeme& lexeme) { return lexeme.last; }
};

template <typename CharT>
struct grammar : public sc::grammar<grammar<CharT>> {
  explicit grammar(build_state& state) : state_(state) {}

  struct action {
    build_state& state_;
    void push(boost::any content) const { state_.last = boost::make_shared<boost::any>(std::move(content)); }
    // The innermost open container, when it is an object (or an array).
    bool innermost_is(bool is_object) const { return !state_.open.empty() && state_.open.back().is_object == is_object; }
  };

  // Actions on a single bracket get the bracket character. An opening
  // bracket notes where its container's members or elements start; the
  // closing one gathers them into the container, which becomes the value
  // read last.
  struct begin_object : action {
    void operator()(char) const { this->state_.open.push_back({true, this->state_.members.size()}); }
  };
  struct end_object : action {
    void operator()(char) const {
      build_state& s = this->state_;
      if (!this->innermost_is(true)) return;
      const std::size_t first = s.open.back().first;
      s.open.pop_back();
      this->push(object_of_members(s.members.data() + first, s.members.data() + s.members.size()));
      s.members.resize(first);
    }
  };
  struct begin_array : action {
    void operator()(char) const { this->state_.open.push_back({false, this->state_.elements.size()}); }
  };
  struct end_array : action {
    void operator()(char) const {
      build_state& s = this->state_;
      if (!this->innermost_is(false)) return;
      const std::size_t first = s.open.back().first;
      s.open.pop_back();
      const auto from = s.elements.begin() + static_cast<std::ptrdiff_t>(first);
      this->push(json::array(std::make_move_iterator(from), std::make_move_iterator(s.elements.end())));
      s.elements.erase(from, s.elements.end());
    }
  };
  // Fails the parse past max_nesting open containers: the grammar recurses
  // once per level, so a deep text would otherwise exhaust the thread's stack.
  struct within_nesting : action {
    bool operator()() const { return this->state_.open.size() <= static_cast<std::size_t>(max_nesting); }
  };
  struct push_key : action {
    void operator()(const string_lexeme& text) const {
      this->state_.members.emplace_back(string_content(text), json::value());
    }
  };
  struct push_string : action {
    void operator()(const string_lexeme& text) const { this->push(string_content(text)); }
  };
  struct push_number : action {
    void operator()(const number_lexeme& text) const {
      if (text.is_int) {
        this->push(text.int_value);
      } else {
        this->push(read_double(text.first, text.last));
      }
    }
  };
  struct push_boolean : action {
    template <typename It>
    void operator()(It first, It) const { this->push(*first == 't'); }
  };
  struct push_null : action {
    template <typename It>
    void operator()(It, It) const { this->state_.last = boost::make_shared<boost::any>(); }
  };
  // A member's value is read: it joins its key, the last member of the
  // innermost open object (the members of an object inside the value have
  // been gathered already).
  struct create_pair : action {
    template <typename It>
    void operator()(It, It) const {
      build_state& s = this->state_;
      if (!this->innermost_is(true) || s.members.size() <= s.open.back().first) return;
      s.members.back().second = std::move(s.last);
    }
  };
  struct add_element : action {
    template <typename It>
    void operator()(It, It) const {
      if (this->innermost_is(false)) this->state_.elements.push_back(std::move(this->state_.last));
    }
  };

  template <typename ScannerT>
  struct definition {
    sc::rule<ScannerT> object, array, pair, value, string, number, boolean, null;

    explicit definition(const grammar& self) {
      build_state& s = self.state_;
      const lexeme_parser<string_lexeme, scan_string> quoted;
      const lexeme_parser<number_lexeme, scan_number> numeral;
      object = sc::ch_p('{')[begin_object{{s}}] >> sc::eps_p(within_nesting{{s}}) >>
               !(pair >> *(sc::ch_p(',') >> pair)) >> sc::ch_p('}')[end_object{{s}}];
      array = sc::ch_p('[')[begin_array{{s}}] >> sc::eps_p(within_nesting{{s}}) >>
              !(value[add_element{{s}}] >> *(sc::ch_p(',') >> value[add_element{{s}}])) >>
              sc::ch_p(']')[end_array{{s}}];
      pair = sc::lexeme_d[quoted][push_key{{s}}] >> sc::ch_p(':') >> value[create_pair{{s}}];
      value = string | number | object | array | boolean | null;
      string = sc::lexeme_d[quoted][push_string{{s}}];
      number = sc::lexeme_d[numeral][push_number{{s}}];
      boolean = sc::str_p("true")[push_boolean{{s}}] | sc::str_p("false")[push_boolean{{s}}];
      null = sc::str_p("null")[push_null{{s}}];
    }

    const sc::rule<ScannerT>& start() const { return object; }
  };

  build_state& state_;
};

}  // namespace json
