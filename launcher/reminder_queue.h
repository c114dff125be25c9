// The launcher's queue of reminder pop-ups: each new reminder waits until
// the pop-up before it has arrived at its place, and is placed 115 pixels
// above it. A pop-up closed on its way up counts as arrived, so the queue
// never stalls; at most max_open pop-ups are open (shown or waiting) at a
// time, further reminders are dropped with a log line. A reminder comes
// from any window with any length: its text is cut to max_text_units
// UTF-16 units (the launcher's text buffers hold 2048 with the zero), so
// that drawing it always costs little. The owner window hands its message
// 124678 to show_reminders.
// GUI thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "launcher/msg_remind.h"
#include "platform/ui/window.h"

namespace kestin {

class reminder_queue {
 public:
  static constexpr std::size_t max_open = 8;
  static constexpr int stack_step_px = 115;
  static constexpr std::size_t max_text_units = 2047;

  // `text` cut to at most max_text_units UTF-16 units, never inside a
  // character.
  static std::wstring bounded_text(const std::wstring& text);

  reminder_queue() = default;
  reminder_queue(const reminder_queue&) = delete;
  reminder_queue& operator=(const reminder_queue&) = delete;

  // The owner receives 124678 and the pop-ups' commands; `icon_path` is the
  // pop-ups' icon.
  void set_owner(platform::ui::hwnd owner, const std::wstring& icon_path);
  // Queues a pop-up of `text` (bounded_text) and sends the owner 124678
  // (wParam 0).
  void add_reminder(const std::wstring& text);
  // Message 124678: 0 when the queue is empty, else 1.
  int show_reminders(platform::ui::wparam wp);
  // Closes every pop-up and forgets them.
  void clear();

  const std::vector<boost::shared_ptr<msg_remind>>& pop_ups() const { return queue_; }
  bool idle() const { return idle_; }

 private:
  void show_at(std::size_t index);

  platform::ui::hwnd owner_ = 0;
  std::wstring icon_path_;
  std::vector<boost::shared_ptr<msg_remind>> queue_;
  std::size_t next_ = 0;
  bool idle_ = true;
};

}  // namespace kestin
