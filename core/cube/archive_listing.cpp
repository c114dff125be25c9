/*
 * Reads a technical archive listing line by line and returns the reason against the first entry
 * that must not be unpacked. Lines are gathered into one pending entry, which is judged only when
 * the next Path line or the end of the text closes it, because the marks of a link follow the
 * path.
 */
#include "core/cube/archive_listing.h"

#include <cctype>
#include <sstream>

namespace orvia {
namespace {

std::string entry_problem(const std::string& path, bool link) {
  if (link) return "link: " + path;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return "absolute path: " + path;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return "absolute path: " + path;
  std::size_t start = 0;
  // "<=" also admits the empty part after a trailing separator and still ends, since start then
  // becomes size + 1. For "a/../b" the parts are "a", ".." and "b", and the second is reported; a
  // name such as "a..b" is one part and passes.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return "'..' in path: " + path;
    start = end + 1;
  }
  return std::string();
}

// A unix mode text of the attributes ("A lrwxrwxrwx") that names a link.
bool link_attributes(const std::string& attributes) {
  std::istringstream words(attributes);
  std::string word;
  while (words >> word)
    if (word.size() == 10 && word[0] == 'l') return true;
  return false;
}

}  // namespace

std::string unsafe_archive_entry(const std::string& listing) {
  std::string path;
  bool have_entry = false;
  bool link = false;
  std::istringstream lines(listing);
  std::string line;
  const auto finish = [&]() -> std::string {
    if (!have_entry) return std::string();
    return entry_problem(path, link);
  };
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find(" = ");
    const std::string name = equals == std::string::npos ? line : line.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 3);
    // An empty path may come as "Path =" without a trailing space, which holds no " = ". It must
    // still open an entry, or the lines after it would count towards the previous one.
    if (name == "Path" || line == "Path =") {
      const std::string problem = finish();
      if (!problem.empty()) return problem;
      have_entry = true;
      path = value;
      link = false;
    } else if (name == "Attributes") {
      link = link || link_attributes(value);
    } else if ((name == "Symbolic Link" || name == "Hard Link" || name == "Link") && !value.empty()) {
      link = true;
    }
  }
  // No Path line follows the last entry, so it is judged here.
  return finish();
}

}  // namespace orvia
