// What the environment tests of both lines read back and write: the JSON
// files of a data home, and left-over temporaries.
#pragma once

#include <boost/any.hpp>
#include <filesystem>
#include <fstream>
#include <string>

#include "bus/json/json_parse.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace env_test {

// Writes `text` as the file `path`, making its folder.
inline void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The object the file holds; throws boost::bad_any_cast when the file is
// missing or is no JSON object.
inline json::object object_in(const std::string& path) {
  return boost::any_cast<json::object>(*json::json_parse(test_support::read_file(path)));
}

inline bool parses(const std::string& path) {
  const json::value root = json::json_parse(test_support::read_file(path));
  return boost::any_cast<json::object>(root.get()) != nullptr;
}

inline int int_member(const json::object& object, const char* key) { return boost::any_cast<int>(*object.at(key)); }

// UTF-8 as the environments' wide texts.
inline std::wstring wide(const std::string& text) { return platform::utf8_to_wide(text); }

inline std::wstring text_member(const json::object& object, const char* key) {
  return platform::utf8_to_wide(boost::any_cast<std::string>(*object.at(key)));
}

// Files whose name holds ".tmp." below `folder`: left-over temporaries.
inline int temporaries_in(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp.") != std::string::npos) ++count;
  return count;
}

}  // namespace env_test
