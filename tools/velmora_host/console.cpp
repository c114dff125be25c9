/*
 * Turns the platform's boxes into console output: the setters store texts under the box's mutex,
 * and show formats them and hands the result to say. show still holds that mutex while say takes
 * the stream's lock, so the order is box first, stream second.
 */
#include "tools/velmora_host/console.h"

#include <cstdio>

#include "platform/text.h"

namespace velmora_host {

namespace {

// A std::wstring must not be built from a null pointer, so null becomes an empty text.
std::wstring text_or_empty(const wchar_t* text) { return text != nullptr ? text : L""; }

}  // namespace

void say(const std::string& text) {
  const std::string line = "host: " + text + "\n";
  ::flockfile(stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  ::funlockfile(stdout);
}

void console_prompt::set(const wchar_t* text, int type) {
  std::lock_guard<std::mutex> guard(mutex_);
  text_ = text_or_empty(text);
  type_ = type;
}

void console_prompt::show() {
  std::lock_guard<std::mutex> guard(mutex_);
  say("prompt " + std::to_string(type_) + " " + platform::wide_to_utf8(text_) + (answer_yes_ ? " -> yes" : " -> no"));
}

void console_err_prompt::set(const wchar_t* text, int) {
  std::lock_guard<std::mutex> guard(mutex_);
  title_ = text_or_empty(text);
  // A new title starts a new error, so summary and detail must be given after set.
  summary_.clear();
  detail_.clear();
}

void console_err_prompt::summary(const wchar_t* text) {
  std::lock_guard<std::mutex> guard(mutex_);
  summary_ = text_or_empty(text);
}

void console_err_prompt::detail(const wchar_t* text) {
  std::lock_guard<std::mutex> guard(mutex_);
  detail_ = text_or_empty(text);
}

void console_err_prompt::show() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::wstring line = L"error " + title_;
  if (!summary_.empty()) line += L" | " + summary_;
  if (!detail_.empty()) line += L" | " + detail_;
  // A line break inside a text would leave the rest without the prefix.
  for (wchar_t& c : line)
    if (c == L'\n' || c == L'\r') c = L' ';
  say(platform::wide_to_utf8(line));
}

}  // namespace velmora_host
