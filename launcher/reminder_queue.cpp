#include "launcher/reminder_queue.h"

#include <cstdint>

#include "launcher/launcher_defs.h"
#include "platform/context/xlogger.h"

namespace kestin {

using namespace platform::ui;

void reminder_queue::set_owner(hwnd owner, const std::wstring& icon_path) {
  owner_ = owner;
  icon_path_ = icon_path;
  idle_ = true;
}

void reminder_queue::clear() {
  // The pop-ups go after the queue is empty: a closing one may tell the
  // owner, which then finds nothing to show.
  const auto gone = std::move(queue_);
  queue_.clear();
  next_ = 0;
  idle_ = true;
}

std::wstring reminder_queue::bounded_text(const std::wstring& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    units += static_cast<std::uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
    if (units > max_text_units) return text.substr(0, i);
  }
  return text;
}

void reminder_queue::add_reminder(const std::wstring& whole_text) {
  const std::wstring text = bounded_text(whole_text);
  if (text.size() != whole_text.size()) {
    XLOG_INFO(log_ins(log_def::main_log)) << L"reminder of " << static_cast<unsigned long long>(whole_text.size())
                                          << L" characters cut to " << static_cast<unsigned long long>(text.size());
  }
  // The last pop-up is gone: a new run starts at the bottom; pop-ups of the
  // old run still open go with it.
  if (!queue_.empty() && queue_.back()->owner() == 0) clear();
  std::size_t open = 0;
  for (const auto& p : queue_) open += p->owner() != 0;
  if (open >= max_open) {
    XLOG_ERR(log_ins(log_def::main_log)) << L"reminder dropped: " << static_cast<int>(open) << L" pop-ups are open";
    return;
  }
  boost::shared_ptr<msg_remind> pop_up(
      new msg_remind(text, icon_path_, owner_, 0, static_cast<int>(stack_step_px * queue_.size())));
  pop_up->set_clickable(true);
  queue_.push_back(pop_up);
  send_message(owner_, msg_show_reminders, 0, 0);
}

void reminder_queue::show_at(std::size_t index) {
  const boost::shared_ptr<msg_remind> pop_up = queue_[index];
  next_ = index + 1;
  pop_up->show();
}

int reminder_queue::show_reminders(wparam wp) {
  if (queue_.empty()) return 0;
  if (idle_) {
    idle_ = false;
    if (next_ < queue_.size()) show_at(next_);
  }
  if (wp == 1) {
    if (next_ < queue_.size()) {
      show_at(next_);
    } else {
      idle_ = true;
    }
  }
  return 1;
}

}  // namespace kestin
