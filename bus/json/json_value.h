// The value tree that json_parse builds.
//
// Every node is a json::value: a non-null shared handle to a boost::any that
// holds, by the JSON construct it came from,
//   object                      json::object (members ordered by name, bytewise)
//   array                       json::array (elements in text order)
//   string                      std::string, the decoded bytes (UTF-8)
//   number with '.' or exponent double
//   other number                int; a whole number beyond 32 bits: double
//   true / false                bool
//   null                        nothing (an empty boost::any)
// Sub-trees are shared, never copied; a reader may keep any node after the
// root is gone. A tree is not modified after the parse, so any number of
// threads may read one tree at once.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

namespace json {

using value = boost::shared_ptr<boost::any>;
using object = std::map<std::string, value>;
using array = std::deque<value>;
// One member of an object, key and value.
using pair = std::pair<std::string, value>;
// The build stack of one parse: the objects and arrays still open.
using stack = std::deque<value>;

}  // namespace json
