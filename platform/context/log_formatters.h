// Formatters of the log kit: each rewrites one line on its way to the
// destinations. They run under the writer's line lock, in the order they were
// added to the writer, so a formatter keeps state without a lock of its own.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/context/context_api.h"

namespace logkit {

// The clock that time formatters read. Tests replace it to get fixed times.
using clock_fn = std::function<std::chrono::system_clock::time_point()>;
// Replaces the clock of every time formatter; an empty function restores the
// system clock. Not meant to race with logging.
CONTEXT_API void set_clock(clock_fn clock);
CONTEXT_API std::chrono::system_clock::time_point now();

class CONTEXT_API formatter {
 public:
  virtual ~formatter();
  virtual void format(std::wstring& line) = 0;
};

// Puts a running message number in front of the line: 1 for the first line,
// decimal, no padding, no separator.
class CONTEXT_API number_formatter : public formatter {
 public:
  void format(std::wstring& line) override;

 private:
  unsigned long count_ = 0;
};

// Puts the local time in front of the line, in a format of tokens:
//   $yyyy year   $yy last two digits of the year (when $yyyy is absent)
//   $MM month    $dd day     $hh hour (00-23)   $mm minute   $ss second
//   $mili milliseconds (3 digits)  $micro microseconds (6)  $nano nanoseconds (9)
// Everything else in the format is copied as it stands.
class CONTEXT_API time_formatter : public formatter {
 public:
  explicit time_formatter(const std::wstring& format);
  void format(std::wstring& line) override;

  // The format applied to a given time; what format() puts in front.
  std::wstring render(std::chrono::system_clock::time_point when) const;

 private:
  enum class token { text, year4, year2, month, day, hour, minute, second, milli, micro, nano };
  struct piece {
    token kind;
    std::wstring text;
  };
  std::vector<piece> pieces_;
  bool has_subsecond_ = false;
  // Rendering the same second again is common; keep the last one.
  long long cached_second_ = -1;
  std::wstring cached_text_;
};

// Appends "\n".
class CONTEXT_API newline_formatter : public formatter {
 public:
  void format(std::wstring& line) override;
};

}  // namespace logkit
