/*
 * Finds the launcher's window by title and sends it the browser's messages. The kept handle is set
 * by find alone, so until find succeeds both sending methods return false and from_launcher is
 * false.
 */
#include "browser/launcher_link.h"

#include <unistd.h>

#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"

namespace orvia {

launcher_link& launcher_link::ins() {
  static launcher_link link;
  return link;
}

platform::HWND launcher_link::find() {
  launcher_ = platform::find_window(title());
  return launcher_;
}

bool launcher_link::present() { return platform::find_window(title()) != 0; }

bool launcher_link::from_launcher() const {
  return launcher_ != 0 && platform::message_sender_process_id() == platform::window_process_id(launcher_);
}

bool launcher_link::report_window(platform::HWND dialog) {
  // Without a launcher the flag stays clear, so a call before find does not use up the single
  // report.
  if (reported_ || !launcher_) return false;
  reported_ = true;
  platform::send_message(launcher_, child_messages::window_report, dialog, static_cast<platform::LPARAM>(::getpid()));
  return true;
}

bool launcher_link::send_text(const std::wstring& text) {
  if (!launcher_ || !platform::is_window(launcher_)) return false;
  platform::send_copy_data(launcher_, 0, child_messages::open_item_code, platform::copy_data_utf16_text(text));
  return true;
}

}  // namespace orvia
