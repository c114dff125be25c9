#include "platform/context/xlogger.h"

#include "platform/context/line_scratch.h"
#include "platform/text.h"

namespace {

constexpr int kFirstKind = 1;
constexpr int kLastKind = 5;
// Every statement is written until a set-up raises the threshold.
constexpr int kInitialThreshold = orvia::log_debug;

struct log_kind {
  logkit::logger logger;
  std::atomic<int> level{kInitialThreshold};
  xlogger_holder holder{&logger, &level};
};

log_kind* all_kinds() {
  // Never freed: statements may run from static destructors at exit.
  static log_kind* kinds = new log_kind[kLastKind - kFirstKind + 1];
  return kinds;
}

// Made while the library loads, so the holders exist from process start.
const bool kinds_ready = all_kinds() != nullptr;

}  // namespace

xlogger_holder* log_ins(log_def::def_t kind) {
  (void)kinds_ready;
  if (kind < kFirstKind || kind > kLastKind) return nullptr;
  return &all_kinds()[kind - kFirstKind].holder;
}

namespace orvia {

const wchar_t* log_level_tag(int level) {
  switch (level) {
    case log_debug: return L"[dbg: ";
    case log_info: return L"[info : ";
    default: return L"[err: ";
  }
}

// A statement whose values log themselves (a value computed by a function
// that logs) finds the thread's buffer in use and gathers into its own.
log_record::log_record(xlogger_holder* holder, int level, std::string_view function_name)
    : logger_(holder ? holder->logger : nullptr) {
  lent_from_ = logkit::this_thread_buffers();
  if (lent_from_ != nullptr && !lent_from_->statement_in_use) {
    lent_from_->statement_in_use = true;
    text_ = &lent_from_->statement;
    text_->clear();
  } else {
    lent_from_ = nullptr;
    text_ = new std::string;
  }
  switch (level) {
    case log_debug: text_->append("[dbg: "); break;
    case log_info: text_->append("[info : "); break;
    default: text_->append("[err: "); break;
  }
  // Function names are the compiler's, ASCII in practice; any other byte is
  // kept as the code point of its value, as a wide stream widens it.
  unsigned char high_bits = 0;
  for (char c : function_name) high_bits |= static_cast<unsigned char>(c);
  if (high_bits < 0x80) {
    text_->append(function_name);
  } else {
    for (char c : function_name) platform::append_code_point(*text_, static_cast<unsigned char>(c));
  }
  text_->append("] : ", 4);
}

log_record::~log_record() {
  if (logger_) logger_->log(*text_);
  if (lent_from_ != nullptr) {
    lent_from_->statement_in_use = false;
  } else {
    delete text_;
  }
}

void log_record::append_narrow(const char* utf8) {
  if (utf8) platform::append_valid_utf8(*text_, utf8);
}

void log_record::append_wide(const wchar_t* text) {
  if (text) platform::append_utf8(*text_, text);
}

void log_record::append_wide_text(std::wstring_view text) { platform::append_utf8(*text_, text); }

log_record& log_record::operator<<(const wchar_t* text) {
  append_wide(text);
  return *this;
}

log_record& log_record::operator<<(const std::wstring& text) {
  append_wide_text(text);
  return *this;
}

log_record& log_record::operator<<(std::wstring_view text) {
  append_wide_text(text);
  return *this;
}

log_record& log_record::operator<<(wchar_t c) {
  platform::append_code_point(*text_, static_cast<char32_t>(c));
  return *this;
}

log_record& log_record::operator<<(const char* utf8) {
  append_narrow(utf8);
  return *this;
}

log_record& log_record::operator<<(const std::string& utf8) {
  platform::append_valid_utf8(*text_, utf8);
  return *this;
}

log_record& log_record::operator<<(std::string_view utf8) {
  platform::append_valid_utf8(*text_, utf8);
  return *this;
}

log_record& log_record::operator<<(char c) {
  platform::append_code_point(*text_, static_cast<unsigned char>(c));
  return *this;
}

}  // namespace orvia
