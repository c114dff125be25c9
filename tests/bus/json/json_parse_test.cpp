/*
 * Checks json::json_parse by writing its result as short text and comparing that with the expected
 * tree. The parser returns a handle to a boost::any; parsed() reports an empty root as EMPTY and
 * passes a filled one to shape(), which descends through objects and arrays by calling itself. One
 * table of texts and trees serves two tests, one for the trees and one for the handles. The tests
 * after it cover number limits, surrogate escapes, nesting depth, state left from one parse to the
 * next, and the lifetime of sub-trees.
 */
#include "bus/json/json_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using json::json_parse;

// The value tree as short text, so a table can say which tree a text gives:
// {k:v,...} objects, [v,...] arrays, "s" strings (bytes kept), i:N ints,
// d:N doubles, true/false, null, and EMPTY for the empty result.
std::string shape(const json::value& node) {
  if (!node) return "NULLHANDLE";
  const boost::any& content = *node;
  // An empty any is a JSON null here; parsed() is what takes it as a refused text, and only at the
  // root.
  if (content.empty()) return "null";
  if (auto* o = boost::any_cast<json::object>(&content)) {
    std::string out = "{";
    // out already holds the opening brace, so a size above 1 means a member was written and a
    // comma is due. Members come in the order of the container, which the table expects to be by
    // name.
    for (const auto& [key, member] : *o) out += (out.size() > 1 ? "," : "") + key + ":" + shape(member);
    return out + "}";
  }
  if (auto* a = boost::any_cast<json::array>(&content)) {
    std::string out = "[";
    for (const auto& element : *a) out += (out.size() > 1 ? "," : "") + shape(element);
    return out + "]";
  }
  // The bytes go out as they are, with no escaping, so a quote inside a string stands bare in the
  // expected tree.
  if (auto* s = boost::any_cast<std::string>(&content)) return "\"" + *s + "\"";
  if (auto* i = boost::any_cast<int>(&content)) return "i:" + std::to_string(*i);
  if (auto* d = boost::any_cast<double>(&content)) {
    char text[64];
    // 17 significant digits tell any two doubles apart. 15.0 prints as 15, so the d: prefix is
    // what keeps it from looking like the int 15.
    std::snprintf(text, sizeof text, "d:%.17g", *d);
    return text;
  }
  if (auto* b = boost::any_cast<bool>(&content)) return *b ? "true" : "false";
  return "UNKNOWN";
}

// The handle is tested before it is dereferenced, so a null one shows as a wrong tree and not as a
// crash.
std::string parsed(const std::string& text) {
  json::value root = json_parse(text);
  if (!root) return "NULLHANDLE";
  return root->empty() ? "EMPTY" : shape(root);
}

struct conformance_case {
  const char* name;
  std::string text;
  std::string tree;  // shape() of the result, or EMPTY
};

// In "\xC3\xA9" "b" the literal is split because a hex escape takes in all hex digits that follow
// it, and b is one.
const std::vector<conformance_case> kConformance = {
    {"empty object", "{}", "{}"},
    {"empty object spaced", "  {  }  ", "{}"},
    {"empty object spaced inside", "{ \t\r\n\v\f }", "{}"},
    {"trailing line feed", "{}\n", "{}"},
    {"trailing tab", "{}\t", "{}"},
    {"trailing carriage return", "{}\r\n", "{}"},
    {"top-level array", "[1]", "EMPTY"},
    {"top-level string", "\"a\"", "EMPTY"},
    {"top-level number", "1", "EMPTY"},
    {"top-level true", "true", "EMPTY"},
    {"top-level false", "false", "EMPTY"},
    {"top-level null", "null", "EMPTY"},
    {"empty text", "", "EMPTY"},
    {"white space only", " \n ", "EMPTY"},
    {"two objects", "{}{}", "EMPTY"},
    {"trailing garbage", "{} x", "EMPTY"},
    {"trailing comma in object", "{\"a\":1,}", "EMPTY"},
    {"trailing comma in array", "{\"a\":[1,]}", "EMPTY"},
    {"lone opening brace", "{", "EMPTY"},
    {"key and colon only", "{\"a\":", "EMPTY"},
    {"unclosed array", "{\"a\":[1", "EMPTY"},
    {"unquoted key", "{a:1}", "EMPTY"},
    {"int", "{\"n\":15}", "{n:i:15}"},
    {"double with point", "{\"n\":15.0}", "{n:d:15}"},
    {"exponent", "{\"n\":1e2}", "{n:d:100}"},
    {"signed exponent", "{\"n\":1.5E-3}", "{n:d:0.0015}"},
    {"trailing point", "{\"n\":1.}", "{n:d:1}"},
    {"leading point", "{\"n\":.5}", "{n:d:0.5}"},
    {"negative leading point", "{\"n\":-.5}", "{n:d:-0.5}"},
    {"plus sign", "{\"n\":+7}", "{n:i:7}"},
    {"leading zeros", "{\"n\":007}", "{n:i:7}"},
    {"int minimum", "{\"n\":-2147483648}", "{n:i:-2147483648}"},
    {"int maximum", "{\"n\":2147483647}", "{n:i:2147483647}"},
    {"exponent without digits", "{\"n\":1e}", "EMPTY"},
    {"fraction then bare exponent", "{\"n\":1.5e}", "EMPTY"},
    {"exponent sign without digits", "{\"n\":1e+}", "EMPTY"},
    {"trailing point then exponent", "{\"n\":1.e5}", "{n:d:100000}"},
    {"capital exponent with plus", "{\"n\":2E+3}", "{n:d:2000}"},
    {"plus and leading point", "{\"n\":+.5}", "{n:d:0.5}"},
    {"leading zeros with point", "{\"n\":0099.5}", "{n:d:99.5}"},
    {"negative zero int", "{\"n\":-0}", "{n:i:0}"},
    {"many leading zeros int", "{\"n\":0000000000000000000000001}", "{n:i:1}"},
    {"many leading zeros int minimum", "{\"n\":-00000000000002147483648}", "{n:i:-2147483648}"},
    {"sign alone", "{\"n\":-}", "EMPTY"},
    {"plus alone", "{\"n\":+}", "EMPTY"},
    {"point alone", "{\"n\":.}", "EMPTY"},
    {"point then exponent", "{\"n\":.e5}", "EMPTY"},
    {"two signs", "{\"n\":--1}", "EMPTY"},
    {"sign then space", "{\"n\":- 1}", "EMPTY"},
    {"numbers in an array", "{\"a\":[1,-2.5,3e0,+4]}", "{a:[i:1,d:-2.5,d:3,i:4]}"},
    {"true and false", "{\"t\":true,\"f\":false}", "{f:false,t:true}"},
    {"null member", "{\"n\":null}", "{n:null}"},
    {"capitalised keyword", "{\"n\":True}", "EMPTY"},
    {"escape of e acute", "{\"s\":\"a\\u00e9b\"}", "{s:\"a\xC3\xA9" "b\"}"},
    {"escape of euro", "{\"s\":\"\\u20AC\"}", "{s:\"\xE2\x82\xAC\"}"},
    {"escape below 0x80", "{\"s\":\"\\u0041\"}", "{s:\"A\"}"},
    {"escaped slash", "{\"s\":\"a\\/b\"}", "{s:\"a/b\"}"},
    {"simple escapes", "{\"s\":\"\\\"\\\\\\b\\f\\n\\r\\t\"}", "{s:\"\"\\\b\f\n\r\t\"}"},
    {"unknown escape", "{\"s\":\"\\q\"}", "EMPTY"},
    {"short unicode escape", "{\"s\":\"\\u12\"}", "EMPTY"},
    {"raw line feed in string", "{\"s\":\"a\nb\"}", "{s:\"a\nb\"}"},
    {"raw control byte in string", "{\"s\":\"\x01\"}", "{s:\"\x01\"}"},
    {"raw UTF-8 kept", "{\"s\":\"\xE4\xB8\xAD\xE6\x96\x87\"}", "{s:\"\xE4\xB8\xAD\xE6\x96\x87\"}"},
    {"unterminated string", "{\"s\":\"abc}", "EMPTY"},
    {"duplicate key last wins", "{\"k\":1,\"k\":2}", "{k:i:2}"},
    {"members ordered by name", "{\"b\":1,\"a\":2,\"10\":3,\"2\":4}", "{10:i:3,2:i:4,a:i:2,b:i:1}"},
    {"duplicate keys among others", "{\"b\":1,\"a\":2,\"b\":3,\"c\":4,\"a\":5,\"b\":6}", "{a:i:5,b:i:6,c:i:4}"},
    {"members around nested containers",
     "{\"z\":{\"y\":[{\"x\":1,\"w\":2}],\"v\":3},\"u\":[4,{\"t\":5}],\"s\":6}",
     "{s:i:6,u:[i:4,{t:i:5}],z:{v:i:3,y:[{w:i:2,x:i:1}]}}"},
    {"nesting", "{\"o\":{\"p\":[{\"q\":true}]}}", "{o:{p:[{q:true}]}}"},
    {"array order", "{\"a\":[3,\"x\",null,[],{}]}", "{a:[i:3,\"x\",null,[],{}]}"},
    {"spaces between tokens", " { \"a\" : [ 1 , 2 ] , \"b\" : \"\" } ", "{a:[i:1,i:2],b:\"\"}"},
    {"empty key", "{\"\":1}", "{:i:1}"},
    {"missing comma", "{\"a\":1 \"b\":2}", "EMPTY"},
    {"byte order mark", "\xEF\xBB\xBF{\"a\":1}", "{a:i:1}"},
    {"byte order mark then white space", "\xEF\xBB\xBF \r\n{}", "{}"},
    {"byte order mark alone", "\xEF\xBB\xBF", "EMPTY"},
    {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "EMPTY"},
    {"byte order mark after white space", " \xEF\xBB\xBF{}", "EMPTY"},
    {"byte order mark after the brace", "{}\xEF\xBB\xBF", "EMPTY"},
    {"part of a byte order mark", "\xEF\xBB{}", "EMPTY"},
};

TEST(json_parse, conformance_table) {
  for (const auto& c : kConformance) EXPECT_EQ(parsed(c.text), c.tree) << c.name;
}

TEST(json_parse, conformance_table_through_iterators_of_a_larger_text) {
  // The range ends where the caller says, not at the end of the string.
  const std::string text = "{\"a\":1}trailing";
  // The first 7 characters are {"a":1}; read to its end, the string would be refused like the row
  // "trailing garbage".
  EXPECT_EQ(shape(json_parse(text.cbegin(), text.cbegin() + 7)), "{a:i:1}");
}

TEST(json_parse, result_is_never_a_null_handle) {
  // This tests the handle, not the content: a refused text must still give a handle to an empty
  // value, so callers can write root->empty() without a null check.
  for (const auto& c : kConformance) EXPECT_TRUE(json_parse(c.text)) << c.name;
}

TEST(json_parse, escape_of_zero_appends_a_zero_byte) {
  json::value root = json_parse("{\"s\":\"a\\u0000b\"}");
  const auto& s = boost::any_cast<std::string>(*boost::any_cast<json::object>(*root).at("s"));
  // With the length 3 given, the zero byte and the b count; from the pointer alone the string
  // would be "a".
  EXPECT_EQ(s, std::string("a\0b", 3));
}

TEST(json_parse, integer_beyond_32_bits_held_as_double) {
  // One past each end of int: 2147483647 and -2147483648 are still ints in the table above.
  EXPECT_EQ(parsed("{\"n\":2147483648}"), "{n:d:2147483648}");
  EXPECT_EQ(parsed("{\"n\":-2147483649}"), "{n:d:-2147483649}");
  EXPECT_EQ(parsed("{\"n\":+12345678901234}"), "{n:d:12345678901234}");
  EXPECT_EQ(parsed("{\"id\":99999999999,\"k\":1}"), "{id:d:99999999999,k:i:1}");
}

TEST(json_parse, surrogate_pair_escapes_become_one_code_point) {
  // U+1F600 as a pair of escapes: F0 9F 98 80.
  EXPECT_EQ(parsed("{\"s\":\"\\uD83D\\uDE00\"}"), "{s:\"\xF0\x9F\x98\x80\"}");
  // D834 DD1E is 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, in UTF-8 F0 9D 84 9E. The letters on
  // both sides show that the pair takes nothing from its neighbours.
  EXPECT_EQ(parsed("{\"s\":\"x\\ud834\\udd1ey\"}"), "{s:\"x\xF0\x9D\x84\x9Ey\"}");
}

TEST(json_parse, lone_surrogate_escapes_stay_three_bytes) {
  EXPECT_EQ(parsed("{\"s\":\"\\uD83D\"}"), "{s:\"\xED\xA0\xBD\"}");
  // A low half before a high one is no pair, so each is written by itself: DE00 as ED B8 80, D83D
  // as ED A0 BD.
  EXPECT_EQ(parsed("{\"s\":\"\\uDE00\\uD83D\"}"), "{s:\"\xED\xB8\x80\xED\xA0\xBD\"}");
  EXPECT_EQ(parsed("{\"s\":\"\\uD83Dx\"}"), "{s:\"\xED\xA0\xBDx\"}");
}

TEST(json_parse, trailing_white_space_after_closing_brace_accepted) {
  EXPECT_EQ(parsed("{\"a\":1}\r\n"), "{a:i:1}");
  EXPECT_EQ(parsed("{\"a\":1} \t\n\v\f\r "), "{a:i:1}");
  EXPECT_EQ(parsed("{\"a\":1}\n\nx"), "EMPTY");
}

// The object is the first level, so only depth - 1 arrays are added: nested(3) is {"a":[[1]]}.
std::string nested(int depth) {
  std::string text = "{\"a\":";
  for (int i = 1; i < depth; ++i) text += "[";
  text += "1";
  for (int i = 1; i < depth; ++i) text += "]";
  return text + "}";
}

TEST(json_parse, nesting_at_the_bound_accepted) {
  json::value root = json_parse(nested(json::max_nesting));
  EXPECT_FALSE(root->empty());
}

TEST(json_parse, deep_nesting_rejected_without_exhausting_the_stack) {
  EXPECT_TRUE(json_parse(nested(json::max_nesting + 1))->empty());
  EXPECT_TRUE(json_parse(nested(100000))->empty());
  std::string objects;
  // These objects are never closed, so the text would be refused at any depth; the point is that
  // the call returns.
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_TRUE(json_parse(objects)->empty());
}

TEST(json_parse, brackets_inside_strings_do_not_count_as_nesting) {
  // The escaped quote does not end the string, so the brace after it is still text and must not
  // count as a level.
  const std::string text = "{\"s\":\"" + std::string(2000, '[') + "\\\"{\"}";
  EXPECT_EQ(parsed(text), "{s:\"" + std::string(2000, '[') + "\"{\"}");
}

TEST(json_parse, byte_order_mark_before_the_opening_brace_skipped) {
  // A configuration file as a Windows editor saves it.
  EXPECT_EQ(parsed("\xEF\xBB\xBF{\"auto_start\" : 1,\r\n\"sound_name\" : \"ding.wav\"}\r\n"),
            "{auto_start:i:1,sound_name:\"ding.wav\"}");
}

TEST(json_parse, failed_parse_leaves_nothing_for_the_next_one) {
  // Each thread reuses its grammar; a text that fails with open containers,
  // a pending key or a value read must not leak into the next parse.
  const char* failing[] = {"{\"a\":[1,{\"b\":", "{\"k\":", "{\"a\":{\"b\":{}}", "{\"a\":1}x", "{\"a\":[[[", "[1]", "{\"a\":1.5e}"};
  for (const char* text : failing) {
    EXPECT_EQ(parsed(text), "EMPTY") << text;
    // The good text follows each failing one on the same thread, where a container or value left
    // over would change its tree.
    EXPECT_EQ(parsed("{\"c\":[2]}"), "{c:[i:2]}") << "after " << text;
  }
}

TEST(json_parse, large_unsorted_object_keeps_the_last_of_each_key) {
  // More members than a record has, in descending order, every key twice.
  std::string text = "{";
  std::string expected = "{";
  // The first round gives k07 the value 7, the second 1007; the later one must win, hence 1000 + k
  // in the expected tree.
  for (int round = 0; round < 2; ++round) {
    for (int k = 99; k >= 0; --k) {
      // Two digits each, so that order by name is order by number and the loop below can list the
      // members by counting up.
      const std::string key = "k" + std::string(k < 10 ? "0" : "") + std::to_string(k);
      text += (text.size() > 1 ? "," : "") + ("\"" + key + "\":" + std::to_string(round * 1000 + k));
    }
  }
  for (int k = 0; k < 100; ++k) {
    const std::string key = "k" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    expected += (expected.size() > 1 ? "," : "") + key + ":i:" + std::to_string(1000 + k);
  }
  EXPECT_EQ(parsed(text + "}"), expected + "}");
}

TEST(json_parse, sub_trees_outlive_the_root) {
  json::value inner;
  {
    json::value root = json_parse("{\"o\":{\"k\":\"v\"}}");
    // The cast copies the object, and the handle is copied out of that temporary before root goes
    // at the end of the block.
    inner = boost::any_cast<json::object>(*root).at("o");
  }
  EXPECT_EQ(shape(inner), "{k:\"v\"}");
}

}  // namespace
