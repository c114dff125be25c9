// The process-wide logs and the log statement.
//
// Each log kind has one xlogger_holder, owned by the context library and
// alive for the whole process from its start: log_ins(kind) never returns
// null for the kinds 1 to 5 (callers test the pointer all the same). A
// statement is written when the log's threshold is at most the statement's
// level; below it, nothing of the statement is computed:
//
//   XLOG_INFO(log_ins(log_def::main_log)) << L"cube loaded: " << key;
//
// writes "[info : ", the qualified name of the enclosing function, "] : " and
// the values. Narrow strings are UTF-8 and reach the line decoded.
#pragma once

#include <atomic>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/context/context_api.h"
#include "platform/context/logger.h"
#include "platform/function_name.h"

namespace logkit {
struct thread_buffers;
}  // namespace logkit

namespace log_def {
enum def_t {
  main_log = 1,  // the general log of every component
  auto_log = 2,  // periodic task units and their tasks
  rt_log = 3,    // the real-time task unit and its tasks
  fps_log = 4,   // the proxy's caches and timing
  data_log = 5,  // the proxy's parsers and captured data
};
}  // namespace log_def

struct CONTEXT_API xlogger_holder {
  logkit::logger* logger;
  // The threshold: statements of a lower level are dropped. Any thread may
  // write it (*holder->level = 2000).
  std::atomic<int>* level;
};

// The holder of log `kind`; null for a kind outside 1 to 5.
CONTEXT_API xlogger_holder* log_ins(log_def::def_t kind);

namespace orvia {

// Statement levels and the thresholds they pass.
enum log_level : int { log_debug = 1000, log_info = 2000, log_error = 4000 };

// The tag that opens a line of `level`: "[dbg: ", "[info : " or "[err: ".
CONTEXT_API const wchar_t* log_level_tag(int level);

// True when a statement of `level` on `holder` is written (the comparison is
// unsigned, as the threshold is).
inline bool log_admits(const xlogger_holder* holder, int level) {
  return holder != nullptr && holder->level != nullptr &&
         static_cast<unsigned>(holder->level->load(std::memory_order_relaxed)) <= static_cast<unsigned>(level);
}

// One statement being written: gathers the values on the calling thread, as
// UTF-8 in a buffer the thread reuses, without a lock, and hands the text to
// the logger when it is destroyed at the end of the statement.
class CONTEXT_API log_record {
 public:
  log_record(xlogger_holder* holder, int level, std::string_view function_name);
  ~log_record();
  log_record(const log_record&) = delete;
  log_record& operator=(const log_record&) = delete;

  // Texts and integers are appended directly; any other value is written
  // as a std::wostream would write it.
  template <class T>
  log_record& operator<<(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>) {
      // char* and char[N] are narrow text like const char*: UTF-8, decoded.
      append_narrow(value);
    } else if constexpr (std::is_same_v<D, wchar_t*> || std::is_same_v<D, const wchar_t*>) {
      append_wide(value);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                         !std::is_same_v<T, wchar_t>) {
      append_integer(value);
    } else {
      append_streamed(value);
    }
    return *this;
  }
  log_record& operator<<(const wchar_t* text);
  log_record& operator<<(const std::wstring& text);
  log_record& operator<<(std::wstring_view text);
  log_record& operator<<(wchar_t c);
  // Narrow text is UTF-8: decoded, never widened byte by byte.
  log_record& operator<<(const char* utf8);
  log_record& operator<<(const std::string& utf8);
  log_record& operator<<(std::string_view utf8);
  // A char stands for the code point of its byte value, as a wide stream
  // widens it.
  log_record& operator<<(char c);

 private:
  void append_narrow(const char* utf8);
  void append_wide(const wchar_t* text);
  void append_wide_text(std::wstring_view text);

  template <class T>
  void append_integer(T value) {
    char digits[24];
    char* end = digits + 24;
    char* p = end;
    using U = std::make_unsigned_t<T>;
    U magnitude = static_cast<U>(value);
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) magnitude = static_cast<U>(U(0) - magnitude);
    }
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) *--p = '-';
    }
    text_->append(p, end);
  }

  template <class T>
  void append_streamed(const T& value) {
    std::wostringstream stream;
    stream << value;
    append_wide_text(stream.str());
  }

  logkit::logger* logger_;
  std::string* text_;  // the thread's reused buffer, or one of the record's own
  logkit::thread_buffers* lent_from_;  // whose buffer text_ is; null for the record's own
};

}  // namespace orvia

// The qualified name of the enclosing function, worked out once per call
// site: each lambda expression has a type, and so a static, of its own.
#define XLOG_FUNCTION_NAME                                                       \
  ([](const char* pretty) {                                                      \
    static const std::string_view name = ::platform::qualified_function_name(pretty); \
    return name;                                                                 \
  }(PLATFORM_PRETTY_FUNCTION))

// A statement of `level` on `holder`, named after the enclosing function.
#define XLOG_AT(holder, level)                    \
  if (!::orvia::log_admits((holder), (level))) { \
  } else                                          \
    ::orvia::log_record((holder), (level), XLOG_FUNCTION_NAME)

// The same with a function name fixed by the design ("tarvin_catch::cacu_need").
#define XLOG_AT_NAMED(holder, level, name)        \
  if (!::orvia::log_admits((holder), (level))) { \
  } else                                          \
    ::orvia::log_record((holder), (level), (name))

#define XLOG_DBG(holder) XLOG_AT(holder, ::orvia::log_debug)
#define XLOG_INFO(holder) XLOG_AT(holder, ::orvia::log_info)
#define XLOG_ERR(holder) XLOG_AT(holder, ::orvia::log_error)
