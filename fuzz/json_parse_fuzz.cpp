// Feeds arbitrary bytes to the JSON reader: it must never crash, never return
// a null handle, and on success give an object whose nodes all hold the
// types readers expect (and no number that reads as NaN).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bus/json/json_parse.h"

namespace {

void check_node(const json::value& node) {
  if (!node) std::abort();
  const boost::any& content = *node;
  if (content.empty()) return;
  if (auto* members = boost::any_cast<json::object>(&content)) {
    for (const auto& member : *members) check_node(member.second);
  } else if (auto* elements = boost::any_cast<json::array>(&content)) {
    for (const auto& element : *elements) check_node(element);
  } else if (const double* number = boost::any_cast<double>(&content)) {
    if (std::isnan(*number)) std::abort();  // every number reads as a double, never as NaN
  } else if (!boost::any_cast<std::string>(&content) && !boost::any_cast<int>(&content) &&
             !boost::any_cast<bool>(&content)) {
    std::abort();  // a build marker left in the tree
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const json::value root = json::json_parse(text);
  if (!root) std::abort();
  if (!root->empty()) {
    if (!boost::any_cast<json::object>(root.get())) std::abort();
    check_node(root);
  }
  return 0;
}
