// Lenient readers of jsoncpp values, for the game's replies and the accounts
// file: a member may come as a number or as a text, and is taken either way.
// None throws, whatever the value holds.
// Thread-safe: no state.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "bus/json/json_value.h"

namespace orvia {

// null: 0; a number (integer, unsigned, real, boolean): its integer value,
// clamped to the int range (reals cut toward zero); a text: its leading
// number as atoi reads it, clamped; anything else: 0.
int json_to_int(const Json::Value& value);
// The same over the 64-bit range (QQ numbers and game ids exceed 32 bits).
std::int64_t json_to_int64(const Json::Value& value);

// null: ""; a number (not a boolean): its integer value in decimal (64-bit, as json_to_int64
// gives it); a text: its bytes in `code_page` (kCodePageUtf8 or
// kCodePageAnsi, both UTF-8 here) as wide text; anything else: "".
std::wstring json_to_wstring(const Json::Value& value, unsigned code_page);

// The same three over a node of the system's own JSON tree
// (bus/json/json_value.h), read as jsoncpp's node of the same text: an int
// or a double is a number, a bool a boolean, a std::string a text, an empty
// node null.
int json_to_int(const json::value& value);
std::int64_t json_to_int64(const json::value& value);
std::wstring json_to_wstring(const json::value& value, unsigned code_page);

// The pieces of those readers, for a reader that takes the members straight
// from the text: a text's leading number as atoi reads it (spaces, a sign,
// digits), saturated at the 64-bit range's ends; and a 64-bit value held
// at the int range's ends.
std::int64_t leading_number(const std::string& text);
int clamped_to_int(std::int64_t wide);

// Parses the UTF-8 `text` with jsoncpp's reader, comments collected, into
// `root`; false when it is not one JSON value. The reader's own exceptions
// (nesting beyond its stack limit and the like) also answer false: this is
// the one way the browser calls the reader.
bool parse_json_text(const std::string& text, Json::Value& root);

// The member `key` of `value`, or a null value when `value` is no object
// (jsoncpp throws for a member lookup on an array, a number or a text).
const Json::Value& json_member(const Json::Value& value, const char* key);
// The same in the system's own tree: an empty node when `value` is no
// object or has no member `key`.
const json::value& json_member(const json::value& value, const char* key);

// `root` as jsoncpp's StyledWriter writes it (indented by three spaces,
// members sorted by name, letters beyond ASCII as \u escapes, a line end at
// the end): the form of the accounts file and of the pages' answers.
std::string styled_json_text(const Json::Value& root);

}  // namespace orvia
