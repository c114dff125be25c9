/*
 * Makes the number and time texts that go around a log line. A time formatter parses its format
 * once, in the constructor, into a list of literal and token pieces, and rendering then walks that
 * list. Formats without fractions of a second go through a small per-thread cache keyed by
 * formatter id and second, which needs no lock. The clock is a process-wide pointer that can be
 * swapped while other threads read it.
 */
#include "platform/context/log_formatters.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/context/line_scratch.h"
#include "platform/text.h"

namespace logkit {
namespace {

// The replaced clock, read without a lock. Every clock ever set stays alive
// in `kept`, so a reader that loaded the pointer just before a replacement
// still calls a live function.
struct clock_holder {
  std::atomic<const clock_fn*> current{nullptr};
  std::mutex mutex;  // guards kept
  std::vector<std::unique_ptr<clock_fn>> kept;
};

// Left allocated so that lines logged during static destruction can still read the clock.
clock_holder& the_clock() {
  static clock_holder* holder = new clock_holder;  // never freed: read at exit
  return *holder;
}

// Decimal digits of a value, zero-padded to `width`, written backwards from
// `end`. Returns where the digits start.
char* decimal(char* end, unsigned long long value, int width = 1) {
  char* p = end;
  // The do-while writes one digit even for 0. Callers pass 24-byte buffers, enough for the 20
  // digits of the largest 64-bit value.
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - p < width) *--p = '0';
  return p;
}

void append_padded(std::string& out, long long value, int width) {
  char digits[24];
  // Negative values are clamped to 0, since the cast to unsigned would turn them into huge
  // numbers. Width is a minimum: 7 at width 3 gives "007", while 12345 at width 4 keeps all five
  // digits.
  const char* start = decimal(digits + 24, static_cast<unsigned long long>(value < 0 ? 0 : value), width);
  out.append(start, static_cast<size_t>(digits + 24 - start));
}

// Starts at 1 because owner 0 marks an empty cache entry. Ids rather than addresses name the
// formatters, so one built where another was destroyed cannot pick up its cached text.
std::atomic<std::uint64_t> next_formatter_id{1};

}  // namespace

void set_clock(clock_fn clock) {
  auto& holder = the_clock();
  std::lock_guard<std::mutex> lock(holder.mutex);
  if (!clock) {
    holder.current.store(nullptr, std::memory_order_release);
    return;
  }
  holder.kept.push_back(std::make_unique<clock_fn>(std::move(clock)));
  // The release store pairs with the acquire load in now(), so a reader that sees the pointer also
  // sees the finished function behind it.
  holder.current.store(holder.kept.back().get(), std::memory_order_release);
}

std::chrono::system_clock::time_point now() {
  const clock_fn* clock = the_clock().current.load(std::memory_order_acquire);
  return clock ? (*clock)() : std::chrono::system_clock::now();
}

formatter::~formatter() = default;

void number_formatter::append(std::string& out, std::chrono::system_clock::time_point) {
  char digits[24];
  const char* start = decimal(digits + 24, ++count_);
  out.append(start, static_cast<size_t>(digits + 24 - start));
}

time_formatter::time_formatter(const std::wstring& format) : id_(next_formatter_id.fetch_add(1)) {
  struct name {
    const wchar_t* text;
    token kind;
  };
  // Longer tokens first: "$mm" must not eat the start of "$mili" or "$micro".
  static const name kTokens[] = {{L"$yyyy", token::year4}, {L"$micro", token::micro}, {L"$mili", token::milli},
                                 {L"$nano", token::nano},  {L"$yy", token::year2},    {L"$MM", token::month},
                                 {L"$dd", token::day},     {L"$hh", token::hour},     {L"$mm", token::minute},
                                 {L"$ss", token::second}};
  const bool has_year4 = format.find(L"$yyyy") != std::wstring::npos;
  std::wstring text;
  auto end_text = [&] {
    if (!text.empty()) pieces_.push_back({token::text, platform::wide_to_utf8(text)});
    text.clear();
  };
  for (size_t i = 0; i < format.size();) {
    const name* found = nullptr;
    if (format[i] == L'$') {
      for (const auto& candidate : kTokens) {
        if (format.compare(i, std::wcslen(candidate.text), candidate.text) == 0) {
          found = &candidate;
          break;
        }
      }
    }
    // With "$yyyy" anywhere in the format, "$yy" stays literal: "$yyyy/$yy" renders as "2024/$yy"
    // in 2024.
    if (found && found->kind == token::year2 && has_year4) found = nullptr;
    if (!found) {
      text.push_back(format[i++]);
      continue;
    }
    // Literal text gathered so far becomes its own piece before the token, which keeps the order:
    // "[$hh]" gives "[", the hour, "]".
    end_text();
    pieces_.push_back({found->kind, std::string()});
    has_subsecond_ = has_subsecond_ || found->kind == token::milli || found->kind == token::micro ||
                     found->kind == token::nano;
    i += std::wcslen(found->text);
  }
  end_text();
}

void time_formatter::render_utf8(std::string& out, std::chrono::system_clock::time_point when) const {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(when.time_since_epoch()).count();
  long long seconds = since_epoch / 1000000000;
  long long nanos = since_epoch % 1000000000;
  // Division truncates toward zero, so times before the epoch leave a negative remainder. One
  // nanosecond before it gives 0 and -1, corrected here to second -1 and 999999999 nanoseconds.
  if (nanos < 0) nanos += 1000000000, --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  for (const auto& p : pieces_) {
    switch (p.kind) {
      case token::text: out += p.text; break;
      case token::year4: append_padded(out, local.tm_year + 1900, 4); break;
      case token::year2: append_padded(out, (local.tm_year + 1900) % 100, 2); break;
      case token::month: append_padded(out, local.tm_mon + 1, 2); break;
      case token::day: append_padded(out, local.tm_mday, 2); break;
      case token::hour: append_padded(out, local.tm_hour, 2); break;
      case token::minute: append_padded(out, local.tm_min, 2); break;
      case token::second: append_padded(out, local.tm_sec, 2); break;
      // Each of these three tokens shows the whole fraction at its own precision, not successive
      // groups of digits: 7654321 nanoseconds give "007", "007654" and "007654321".
      case token::milli: append_padded(out, nanos / 1000000, 3); break;
      case token::micro: append_padded(out, nanos / 1000, 6); break;
      case token::nano: append_padded(out, nanos, 9); break;
    }
  }
}

std::wstring time_formatter::render(std::chrono::system_clock::time_point when) const {
  std::string text;
  render_utf8(text, when);
  return platform::utf8_to_wide(text);
}

void time_formatter::append(std::string& out, std::chrono::system_clock::time_point when) {
  // The cache key is a whole second, so text with a fraction would go stale within it and is
  // rendered every time.
  if (has_subsecond_) {
    render_utf8(out, when);
    return;
  }
  // Floor rounds down before the epoch too, so the key names the same second that render_utf8
  // computes.
  const long long second = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
  thread_buffers* buffers = this_thread_buffers();
  if (buffers == nullptr) {
    render_utf8(out, when);
    return;
  }
  for (auto& entry : buffers->seconds) {
    if (entry.owner == id_ && entry.second == second) {
      out.append(entry.text, entry.length);
      return;
    }
  }
  const size_t start = out.size();
  render_utf8(out, when);
  const size_t length = out.size() - start;
  // The text is already in out, so returning here skips only the caching. The limit of 96 bytes
  // also keeps the length within an unsigned char.
  if (length > sizeof second_text::text) return;  // too long to keep; rendered each time
  second_text* entry = nullptr;
  for (auto& candidate : buffers->seconds) {
    // Reusing the formatter's own entry holds it to one slot per thread; otherwise each new second
    // would push out another formatter's text.
    if (candidate.owner == id_) entry = &candidate;
  }
  // A formatter new to this thread takes the next slot in turn, so with four slots a fifth
  // formatter replaces the first.
  if (entry == nullptr) entry = &buffers->seconds[buffers->next_second++ % thread_buffers::kCachedSeconds];
  entry->owner = id_;
  entry->second = second;
  entry->length = static_cast<unsigned char>(length);
  std::memcpy(entry->text, out.data() + start, length);
}

}  // namespace logkit
