/*
 * Checks and takes apart the host's textual input. Counts and task times throw bad_input when
 * malformed, while commands are split into words and compared with a table that supplies both the
 * usage text and the argument check. command_words splits typed lines and the table's argument
 * patterns alike, so the two can be compared by word count. printable_excerpt reduces arbitrary
 * bytes to one bounded line.
 */
#include "tools/velmora_host/host_input.h"

#include <cstddef>

namespace velmora_host {

namespace {

// One day, the upper limit for both a period and a first delay.
constexpr long kLongest_s = 86400;

// Empty parts are kept: "a::b" gives "a", "" and "b", so a trailing comma in the task times yields
// an empty entry, which is then rejected.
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
  // Nine digits give at most 999999999, which fits even a 32-bit long, so the loop below cannot
  // overflow. Leading zeros count towards the nine.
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
  // Entries change a copy that replaces the schedule only after the last one has passed, so a bad
  // entry leaves the caller's timings untouched. Tasks not named keep their values; for one named
  // twice, the later entry wins.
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
    // parse_count lets 0 through, which is fine for a delay but not for a period.
    if (period_s < 1) throw bad_input("a period is at least 1 s: '" + entry + "'");
    timing->period_s = static_cast<int>(period_s);
    timing->first_delay_s = static_cast<int>(parse_count(fields[2], kLongest_s));
  }
  schedule = changed;
}

// Runs of blanks separate words, so no word is ever empty. There is no quoting, and the '\r' of a
// CRLF line end is dropped.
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

namespace {

struct command_shape {
  const char* name;
  const char* arguments;  // the required words, then "[...]" for an optional one
};

// The commands of the standard input (doc/velmora_host.md).
constexpr command_shape kCommands[] = {
    {"login", "USER PASSWORD"}, {"install", "KEY [VERSION]"}, {"load", ""},  {"unload", ""},
    {"cubes", ""},              {"msg", "ID"},                {"cloud_cubes", ""}, {"sleep", "SECONDS"},
    {"quit", ""},
};

const command_shape* shape_of(const std::string& name) {
  for (const command_shape& shape : kCommands)
    if (name == shape.name) return &shape;
  return nullptr;
}

// The length of the UTF-8 sequence at `at`, 0 when it is not well formed
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_length_at(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the bounds of the second byte
  // C0 and C1 could only begin overlong forms, so they fall through to 0, as do stray continuation
  // bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text is malformed, and
  // its missing bytes must not be read.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, as C2 80 to C2 9F).
bool is_control(const std::string& text, std::size_t at, std::size_t length) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

std::string command_usage(const std::string& name) {
  const command_shape* shape = shape_of(name);
  if (shape == nullptr) return "";
  return *shape->arguments ? name + " " + shape->arguments : name;
}

std::string argument_problem(const std::vector<std::string>& words) {
  if (words.empty()) return "";
  const command_shape* shape = shape_of(words[0]);
  // An unknown command is not reported here; command_usage returns an empty text for it.
  if (shape == nullptr) return "";
  const std::vector<std::string> wanted = command_words(shape->arguments);
  // Counting stops at the first '[', so optional words must come last in the table. For "KEY
  // [VERSION]" one word is required and two are allowed.
  std::size_t required = 0;
  while (required < wanted.size() && wanted[required].front() != '[') ++required;
  const std::size_t given = words.size() - 1;
  if (given > wanted.size()) return "too many arguments";
  if (given >= required) return "";
  std::string missing = "missing";
  // Starts at the first word not given: "login bob" yields "missing PASSWORD".
  for (std::size_t i = given; i < required; ++i) missing += " " + wanted[i];
  return missing;
}

std::string printable_excerpt(const std::string& text, std::size_t max_chars) {
  std::string line;
  std::size_t chars = 0;
  bool blank_pending = false;  // a blank is due before the next character
  bool cut = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_length_at(text, at);
    if (length > 0 && (text[at] == ' ' || is_control(text, at, length))) {
      // Blanks and controls only mark a gap, so a run becomes one space and those at the start or
      // end vanish.
      blank_pending = !line.empty();
      at += length;
      continue;
    }
    // The pending space is charged together with the character after it, so a cut never leaves a
    // space at the end. With max_chars 3, "ab cd" stops after "ab", since 2 + 2 exceeds 3, and
    // gives "ab... (5 bytes)".
    const std::size_t needed = blank_pending ? 2 : 1;
    if (chars + needed > max_chars) {
      cut = true;
      break;
    }
    if (blank_pending) line += ' ';
    blank_pending = false;
    if (length == 0) {
      line += '?';
      // Skipping just one malformed byte lets decoding resume at the next one, which may start a
      // valid character.
      at += 1;
    } else {
      line.append(text, at, length);
      at += length;
    }
    chars += needed;
  }
  // The marker comes on top of max_chars and gives the size of the whole text in bytes, not
  // characters.
  if (cut) line += "... (" + std::to_string(text.size()) + " bytes)";
  return line;
}

}  // namespace velmora_host
