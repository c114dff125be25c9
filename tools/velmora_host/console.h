// The stand-in host's console: status lines on standard output, each
// "host: " + text written whole (the platform's logs share the stream, so
// a reader picks the host's lines by their prefix), and the message boxes
// the platform shows, as lines too.
//
// Thread-safe: lines are written whole under the stream's lock; each box
// keeps its texts under a lock of its own (the platform serialises its
// sequences on a box, prompt_admin.h).
#pragma once

#include <mutex>
#include <string>

#include "common/err_prompt.h"

namespace velmora_host {

// Writes "host: " + `text` + "\n" and flushes.
void say(const std::string& text);

// The question and notice box: shows "host: prompt <type> <text>" and
// answers as configured.
class console_prompt : public orvia::prompt {
 public:
  explicit console_prompt(bool answer_yes) : answer_yes_(answer_yes) {}
  void set(const wchar_t* text, int type) override;
  void show() override;
  bool answer() override { return answer_yes_; }

 private:
  const bool answer_yes_;
  std::mutex mutex_;  // guards text_ and type_
  std::wstring text_;
  int type_ = 0;
};

// The error box: shows "host: error <title>[ | <summary>][ | <detail>]".
class console_err_prompt : public orvia::err_prompt {
 public:
  void set(const wchar_t* text, int type) override;
  void show() override;
  void summary(const wchar_t* text) override;
  void detail(const wchar_t* text) override;

 private:
  std::mutex mutex_;  // guards the three texts
  std::wstring title_, summary_, detail_;
};

}  // namespace velmora_host
