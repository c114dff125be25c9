// Formatters of the log kit: each adds one piece of text in front of a line
// (a prefix) or after it (a suffix). Prefixes are put in front in the order
// the formatters were added, so the last one added ends up first; suffixes
// follow the statement in the order they were added.
//
// A formatter whose text does not depend on the order of lines (the time,
// the line end) makes its text on the statement's own thread, before the
// writer's line lock is taken; only an ordered one (the running number) makes
// its text under that lock. Texts are UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/context/context_api.h"

namespace logkit {

// The clock that time formatters read. Tests replace it to get fixed times.
using clock_fn = std::function<std::chrono::system_clock::time_point()>;
// Replaces the clock of every time formatter; an empty function restores the
// system clock. Reading the clock takes no lock; a replaced clock is kept
// alive for the life of the process, so a line being made while it is
// replaced still reads a live one.
CONTEXT_API void set_clock(clock_fn clock);
CONTEXT_API std::chrono::system_clock::time_point now();

class CONTEXT_API formatter {
 public:
  enum class placement { prefix, suffix };

  virtual ~formatter();
  virtual placement where() const = 0;
  // True when the text depends on the order of lines: it is then made under
  // the writer's line lock, once per line, in the order lines are written.
  virtual bool ordered() const { return false; }
  // Appends the formatter's text for a line made at `when` to `out`. An
  // unordered formatter may be called from several threads at once.
  virtual void append(std::string& out, std::chrono::system_clock::time_point when) = 0;
};

// A running message number in front of the line: 1 for the first line,
// decimal, no padding, no separator. Ordered.
class CONTEXT_API number_formatter : public formatter {
 public:
  placement where() const override { return placement::prefix; }
  bool ordered() const override { return true; }
  void append(std::string& out, std::chrono::system_clock::time_point when) override;

 private:
  unsigned long count_ = 0;  // guarded by the writer's line lock
};

// The local time in front of the line, in a format of tokens:
//   $yyyy year   $yy last two digits of the year (when $yyyy is absent)
//   $MM month    $dd day     $hh hour (00-23)   $mm minute   $ss second
//   $mili milliseconds (3 digits)  $micro microseconds (6)  $nano nanoseconds (9)
// Everything else in the format is copied as it stands. Each thread keeps
// the text of the last second it rendered, so a second is rendered once per
// thread rather than once per line.
class CONTEXT_API time_formatter : public formatter {
 public:
  explicit time_formatter(const std::wstring& format);
  placement where() const override { return placement::prefix; }
  void append(std::string& out, std::chrono::system_clock::time_point when) override;

  // The format applied to a given time.
  std::wstring render(std::chrono::system_clock::time_point when) const;

 private:
  enum class token { text, year4, year2, month, day, hour, minute, second, milli, micro, nano };
  struct piece {
    token kind;
    std::string text;  // UTF-8, for token::text
  };
  void render_utf8(std::string& out, std::chrono::system_clock::time_point when) const;

  std::vector<piece> pieces_;
  bool has_subsecond_ = false;
  std::uint64_t id_;  // names this formatter in the threads' caches
};

// "\n" after the line.
class CONTEXT_API newline_formatter : public formatter {
 public:
  placement where() const override { return placement::suffix; }
  void append(std::string& out, std::chrono::system_clock::time_point) override { out.push_back('\n'); }
};

}  // namespace logkit
