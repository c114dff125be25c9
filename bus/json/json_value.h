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
//
// Objects and arrays keep their members and elements in one block each,
// sized to what the text holds: an object is a map over a sorted array
// (find, at, count and iteration in name order as with std::map), an array a
// vector.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/container/flat_map.hpp>
#include <boost/shared_ptr.hpp>

namespace json {

using value = boost::shared_ptr<boost::any>;
using object = boost::container::flat_map<std::string, value>;
using array = std::vector<value>;
// One member of an object, key and value.
using pair = std::pair<std::string, value>;

}  // namespace json
