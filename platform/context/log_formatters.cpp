#include "platform/context/log_formatters.h"

#include <ctime>
#include <mutex>

namespace logkit {
namespace {

struct clock_holder {
  std::mutex mutex;  // guards clock
  clock_fn clock;
};

clock_holder& the_clock() {
  static clock_holder* holder = new clock_holder;
  return *holder;
}

// Decimal digits of a value that is not negative, zero-padded to `width`,
// written backwards from `end` (swprintf would do the same at many times the
// cost). Returns where the digits start.
wchar_t* decimal(wchar_t* end, unsigned long long value, int width = 1) {
  wchar_t* p = end;
  do {
    *--p = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - p < width) *--p = L'0';
  return p;
}

void append_padded(std::wstring& out, long long value, int width) {
  wchar_t digits[24];
  const wchar_t* start = decimal(digits + 24, static_cast<unsigned long long>(value < 0 ? 0 : value), width);
  out.append(start, static_cast<size_t>(digits + 24 - start));
}

}  // namespace

void set_clock(clock_fn clock) {
  auto& holder = the_clock();
  std::lock_guard<std::mutex> lock(holder.mutex);
  holder.clock = std::move(clock);
}

std::chrono::system_clock::time_point now() {
  auto& holder = the_clock();
  {
    std::lock_guard<std::mutex> lock(holder.mutex);
    if (holder.clock) return holder.clock();
  }
  return std::chrono::system_clock::now();
}

formatter::~formatter() = default;

void number_formatter::format(std::wstring& line) {
  wchar_t digits[24];
  const wchar_t* start = decimal(digits + 24, ++count_);
  line.insert(0, start, static_cast<size_t>(digits + 24 - start));
}

time_formatter::time_formatter(const std::wstring& format) {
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
    if (found && found->kind == token::year2 && has_year4) found = nullptr;
    if (!found) {
      text.push_back(format[i++]);
      continue;
    }
    if (!text.empty()) pieces_.push_back({token::text, std::move(text)});
    text.clear();
    pieces_.push_back({found->kind, std::wstring()});
    has_subsecond_ = has_subsecond_ || found->kind == token::milli || found->kind == token::micro ||
                     found->kind == token::nano;
    i += std::wcslen(found->text);
  }
  if (!text.empty()) pieces_.push_back({token::text, std::move(text)});
}

std::wstring time_formatter::render(std::chrono::system_clock::time_point when) const {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(when.time_since_epoch()).count();
  long long seconds = since_epoch / 1000000000;
  long long nanos = since_epoch % 1000000000;
  if (nanos < 0) nanos += 1000000000, --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  std::wstring out;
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
      case token::milli: append_padded(out, nanos / 1000000, 3); break;
      case token::micro: append_padded(out, nanos / 1000, 6); break;
      case token::nano: append_padded(out, nanos, 9); break;
    }
  }
  return out;
}

void time_formatter::format(std::wstring& line) {
  const auto when = now();
  if (has_subsecond_) {
    line.insert(0, render(when));
    return;
  }
  const long long second = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  if (second != cached_second_) {
    cached_text_ = render(when);
    cached_second_ = second;
  }
  line.insert(0, cached_text_);
}

void newline_formatter::format(std::wstring& line) { line.push_back(L'\n'); }

}  // namespace logkit
