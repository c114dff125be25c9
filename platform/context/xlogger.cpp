#include "platform/context/xlogger.h"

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

log_record::log_record(xlogger_holder* holder, int level, std::string_view function_name)
    : logger_(holder ? holder->logger : nullptr) {
  text_.reserve(128);
  text_ += log_level_tag(level);
  for (char c : function_name) text_.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  text_ += L"] : ";
}

log_record::~log_record() {
  if (logger_) logger_->log(std::move(text_));
}

log_record& log_record::operator<<(const wchar_t* text) {
  if (text) text_ += text;
  return *this;
}

log_record& log_record::operator<<(const std::wstring& text) {
  text_ += text;
  return *this;
}

log_record& log_record::operator<<(std::wstring_view text) {
  text_ += text;
  return *this;
}

log_record& log_record::operator<<(wchar_t c) {
  text_.push_back(c);
  return *this;
}

log_record& log_record::operator<<(const char* utf8) {
  if (utf8) text_ += platform::utf8_to_wide(utf8);
  return *this;
}

log_record& log_record::operator<<(const std::string& utf8) {
  text_ += platform::utf8_to_wide(utf8);
  return *this;
}

log_record& log_record::operator<<(std::string_view utf8) {
  text_ += platform::utf8_to_wide(utf8);
  return *this;
}

log_record& log_record::operator<<(char c) {
  text_.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return *this;
}

}  // namespace orvia
