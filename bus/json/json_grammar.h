// The JSON grammar in Boost.Spirit classic. Its semantic actions build the
// value tree as the text goes by: an opening bracket puts a new container on
// the stack of open ones, every value read goes straight into the container
// it belongs to, and the closing bracket takes its container off the stack.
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
// ends with all of it empty.
struct build_state {
  // Objects and arrays whose closing bracket is still to come, innermost
  // last; each takes its members or elements as soon as they are read.
  json::stack open;
  // The key of each member whose value is being read, innermost last.
  std::vector<std::string> keys;
  // The value read last, until its container takes it; after the closing
  // brace of the text, the root.
  json::value last;

  void clear() {
    open.clear();
    keys.clear();
    last.reset();
  }
};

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
    // The innermost open container, when it holds a ContainerT.
    template <typename ContainerT>
    ContainerT* innermost() const {
      return state_.open.empty() ? nullptr : boost::any_cast<ContainerT>(state_.open.back().get());
    }
    void open(boost::any container) const { state_.open.push_back(boost::make_shared<boost::any>(std::move(container))); }
    // A closing bracket: the innermost container, complete, becomes the value
    // read last.
    void close() const {
      if (state_.open.empty()) return;
      state_.last = std::move(state_.open.back());
      state_.open.pop_back();
    }
  };

  // Actions on a single bracket get the bracket character.
  struct begin_object : action {
    void operator()(char) const { this->open(json::object()); }
  };
  struct end_object : action {
    void operator()(char) const { this->close(); }
  };
  // The array's deque is copied from an empty one, not moved in: a moved-from
  // deque gets a fresh block of its own, allocated only to be dropped again.
  struct begin_array : action {
    void operator()(char) const {
      static const json::array no_elements;
      this->open(boost::any(no_elements));
    }
  };
  struct end_array : action {
    void operator()(char) const { this->close(); }
  };
  // Fails the parse past max_nesting open containers: the grammar recurses
  // once per level, so a deep text would otherwise exhaust the thread's stack.
  struct within_nesting : action {
    bool operator()() const { return this->state_.open.size() <= static_cast<std::size_t>(max_nesting); }
  };
  struct push_key : action {
    void operator()(const string_lexeme& text) const { this->state_.keys.push_back(string_content(text)); }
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
  // A member's value is read: it goes into the open object under its key.
  // Members arrive in text order, so the last of two equal keys wins.
  struct create_pair : action {
    template <typename It>
    void operator()(It, It) const {
      build_state& s = this->state_;
      if (s.keys.empty()) return;
      if (json::object* members = this->template innermost<json::object>()) {
        members->insert_or_assign(members->end(), std::move(s.keys.back()), std::move(s.last));
      }
      s.keys.pop_back();
    }
  };
  struct add_element : action {
    template <typename It>
    void operator()(It, It) const {
      if (json::array* elements = this->template innermost<json::array>()) {
        elements->push_back(std::move(this->state_.last));
      }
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
