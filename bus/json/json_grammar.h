// The JSON grammar in Boost.Spirit classic. Its semantic actions build the
// value tree on a stack that the caller owns: scalars are pushed, a closing
// bracket folds everything above its opening marker into one node.
// Used only by json_parse; one grammar object per parse.
#pragma once

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/make_shared.hpp>

#include "bus/json/json_string.h"
#include "bus/json/json_value.h"

namespace json {

namespace sc = boost::spirit::classic;

template <typename CharT>
struct grammar : public sc::grammar<grammar<CharT>> {
  // Markers pushed where an object or an array opens; never in a finished tree.
  struct object_delimiter {};
  struct array_delimiter {};

  explicit grammar(json::stack& stack) : stack_(stack) {}

  struct action {
    json::stack& stack_;
    void push(boost::any content) const { stack_.push_back(boost::make_shared<boost::any>(std::move(content))); }
    // Takes the top handle off the stack; null when the stack is empty.
    json::value pop() const {
      if (stack_.empty()) return json::value();
      json::value top = stack_.back();
      stack_.pop_back();
      return top;
    }
  };

  // Actions on a single bracket get the bracket character.
  struct begin_object : action {
    void operator()(char) const { this->push(object_delimiter()); }
  };
  struct begin_array : action {
    void operator()(char) const { this->push(array_delimiter()); }
  };
  struct push_string : action {
    template <typename It>
    void operator()(It first, It last) const {
      // The match includes both quotes.
      this->push(decode_string(&*first + 1, &*first + (last - first) - 1));
    }
  };
  struct push_double : action {
    void operator()(double number) const { this->push(number); }
  };
  struct push_int : action {
    void operator()(int number) const { this->push(number); }
  };
  // A whole number that does not fit in 32 bits is kept as a double instead
  // of failing the whole text; a reader that wants an int fails on it alone.
  struct push_wide_int : action {
    template <typename It>
    void operator()(It first, It last) const { this->push(whole_number_as_double(std::string(first, last))); }
  };
  struct push_boolean : action {
    template <typename It>
    void operator()(It first, It) const { this->push(*first == 't'); }
  };
  struct push_null : action {
    template <typename It>
    void operator()(It, It) const { this->push(boost::any()); }
  };
  struct create_pair : action {
    template <typename It>
    void operator()(It, It) const {
      json::value content = this->pop();
      json::value key_node = this->pop();
      // The key node is off the stack and ours alone: its text is moved.
      std::string* key = key_node ? boost::any_cast<std::string>(key_node.get()) : nullptr;
      this->push(json::pair(key ? std::move(*key) : std::string(), std::move(content)));
    }
  };
  struct end_array : action {
    void operator()(char) const {
      json::array elements;
      while (json::value top = this->pop()) {
        if (top->type() == typeid(array_delimiter)) break;
        elements.push_front(top);
      }
      this->push(std::move(elements));
    }
  };
  struct end_object : action {
    void operator()(char) const {
      // Members come off the stack last first, so with map-insert semantics
      // the last of two equal keys wins.
      json::object members;
      while (json::value top = this->pop()) {
        if (top->type() == typeid(object_delimiter)) break;
        if (json::pair* member = boost::any_cast<json::pair>(top.get())) members.insert(std::move(*member));
      }
      this->push(std::move(members));
    }
  };

  template <typename ScannerT>
  struct definition {
    sc::rule<ScannerT> object, array, pair, value, string, number, boolean, null;

    explicit definition(const grammar& self) {
      json::stack& s = self.stack_;
      object = sc::ch_p('{')[begin_object{{s}}] >> !(pair >> *(sc::ch_p(',') >> pair)) >> sc::ch_p('}')[end_object{{s}}];
      array = sc::ch_p('[')[begin_array{{s}}] >> !(value >> *(sc::ch_p(',') >> value)) >> sc::ch_p(']')[end_array{{s}}];
      pair = (string >> sc::ch_p(':') >> value)[create_pair{{s}}];
      value = string | number | object | array | boolean | null;
      string = sc::lexeme_d[sc::ch_p('"') >>
                            *((sc::anychar_p - sc::ch_p('"') - sc::ch_p('\\')) |
                              (sc::ch_p('\\') >> (sc::chset_p("\"\\/bfnrt") |
                                                  (sc::ch_p('u') >> sc::xdigit_p >> sc::xdigit_p >> sc::xdigit_p >>
                                                   sc::xdigit_p)))) >>
                            sc::ch_p('"')][push_string{{s}}];
      number = sc::strict_real_p[push_double{{s}}] | sc::int_p[push_int{{s}}] |
               sc::lexeme_d[!(sc::ch_p('+') | sc::ch_p('-')) >> +sc::digit_p][push_wide_int{{s}}];
      boolean = sc::str_p("true")[push_boolean{{s}}] | sc::str_p("false")[push_boolean{{s}}];
      null = sc::str_p("null")[push_null{{s}}];
    }

    const sc::rule<ScannerT>& start() const { return object; }
  };

  json::stack& stack_;
};

}  // namespace json
