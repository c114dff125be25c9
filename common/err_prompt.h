// The message boxes the host program implements: the platform's only way to
// tell the user something or ask a question. Texts passed in are valid only
// during the call; the box copies what it keeps.
#pragma once

namespace orvia {

// A question or notice box.
class __attribute__((visibility("default"))) prompt {
 public:
  virtual ~prompt() = default;
  // Makes the box ready with `text` and kind `type`; shows nothing yet.
  virtual void set(const wchar_t* text, int type) = 0;
  // Shows the box and returns once the user has answered.
  virtual void show() = 0;
  // After show: true when the user accepted.
  virtual bool answer() = 0;
};

// An error box: a title, a short reason and a long detail.
class __attribute__((visibility("default"))) err_prompt {
 public:
  virtual ~err_prompt() = default;
  virtual void set(const wchar_t* text, int type) = 0;
  virtual void show() = 0;
  virtual void summary(const wchar_t* text) = 0;
  virtual void detail(const wchar_t* text) = 0;
};

}  // namespace orvia
