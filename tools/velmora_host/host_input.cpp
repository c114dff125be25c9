#include "tools/velmora_host/host_input.h"

#include <cstddef>

namespace velmora_host {

namespace {

constexpr long kLongest_s = 86400;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

}  // namespace

long parse_count(const std::string& text, long max) {
  if (text.empty() || text.size() > 9) throw bad_input("not a number: '" + text + "'");
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') throw bad_input("not a number: '" + text + "'");
    value = value * 10 + (c - '0');
  }
  if (value > max) throw bad_input("too large: " + text);
  return value;
}

void apply_task_times(const std::string& times, orvia::main_run_schedule& schedule) {
  if (times.empty()) return;
  orvia::main_run_schedule changed = schedule;
  for (const std::string& entry : split(times, ',')) {
    const std::vector<std::string> fields = split(entry, ':');
    if (fields.size() != 3) throw bad_input("task times entry is not task:period:delay: '" + entry + "'");
    orvia::periodic_timing* timing = nullptr;
    if (fields[0] == "cube_upgrade")
      timing = &changed.cube_upgrade;
    else if (fields[0] == "host_upgrade")
      timing = &changed.host_upgrade;
    else if (fields[0] == "memctrl")
      timing = &changed.memctrl;
    else
      throw bad_input("unknown periodic task: '" + fields[0] + "'");
    const long period_s = parse_count(fields[1], kLongest_s);
    if (period_s < 1) throw bad_input("a period is at least 1 s: '" + entry + "'");
    timing->period_s = static_cast<int>(period_s);
    timing->first_delay_s = static_cast<int>(parse_count(fields[2], kLongest_s));
  }
  schedule = changed;
}

std::vector<std::string> command_words(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace velmora_host
