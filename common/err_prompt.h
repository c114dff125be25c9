// The message boxes the host program implements: the platform's only way to
// tell the user something or ask a question. Texts passed in are valid only
// during the call; the box copies what it keeps.
//
// The order of the virtual members is the layout hosts build against: in
// prompt, set, show and answer take the first three slots; in err_prompt,
// set and show the first two and summary and detail slots 4 and 5, with
// the destructor (two slots in this ABI) in between. The platform never
// destroys a box through these interfaces.
#pragma once

namespace orvia {

// A question or notice box.
class __attribute__((visibility("default"))) prompt {
 public:
  // Makes the box ready with `text` and kind `type`; shows nothing yet.
  virtual void set(const wchar_t* text, int type) = 0;
  // Shows the box and returns once the user has answered.
  virtual void show() = 0;
  // After show: true when the user accepted.
  virtual bool answer() = 0;
  virtual ~prompt() = default;
};

// An error box: a title, a short reason and a long detail.
class __attribute__((visibility("default"))) err_prompt {
 public:
  virtual void set(const wchar_t* text, int type) = 0;
  virtual void show() = 0;
  virtual ~err_prompt() = default;
  virtual void summary(const wchar_t* text) = 0;
  virtual void detail(const wchar_t* text) = 0;
};

}  // namespace orvia
