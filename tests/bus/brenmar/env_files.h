// What the environment tests read back: the files of a build tree.
#pragma once

#include <boost/any.hpp>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_tree_copy.h"
#include "bus/brenmar/brenmar_env.h"
#include "bus/json/json_parse.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/own_log.h"

namespace env_test {

// The data home of the build tree, and a path below it.
inline std::string appdata(const std::string& below = "") { return tree() + "/brenmar_appdata" + below; }
inline std::string platform_home(const std::string& below = "") { return tree() + "/brenmar" + below; }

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

// An environment started for the world "velmora_brenmar", logging to a log
// of the test's own.
struct started_env {
  log_test::own_log log;
  orvia::brenmar_env env;

  started_env() {
    log.logger.flush_cached();
    env.start_init(L"velmora_brenmar", &log.holder);
  }
  // True when a line of the log holds `part`.
  bool logged(const std::string& part) const {
    for (const auto& line : *log.lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace env_test
