#include "core/host/prompt_admin.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "common/err_hander.h"
#include "common/orvia_err.h"
#include "platform/text.h"

namespace orvia {
namespace {

void log_box_text(const char* what, const wchar_t* text) {
  XLOG_AT_NAMED(log_ins(log_def::main_log), log_info, "orvia::prompt_admin")
      << what << (text != nullptr ? std::wstring(text) : std::wstring());
}

// Stands in for the host's question box until one is registered.
class fallback_prompt : public prompt {
 public:
  void set(const wchar_t* text, int type) override {
    log_box_text(type == 0 ? "no message box registered: " : "no message box registered, answered no: ", text);
  }
  void show() override {}
  bool answer() override { return false; }
};

// Stands in for the host's error box until one is registered.
class fallback_err_prompt : public err_prompt {
 public:
  void set(const wchar_t* text, int /*type*/) override { log_box_text("no error box registered: ", text); }
  void show() override {}
  void summary(const wchar_t* text) override { log_box_text("summary: ", text); }
  void detail(const wchar_t* text) override { log_box_text("detail: ", text); }
};

// Collects what the guarded call puts into a box, to be shown later on the
// real one.
class collected_err_prompt : public err_prompt {
 public:
  void set(const wchar_t*, int) override {}
  void show() override { shown = true; }
  void summary(const wchar_t* text) override { summary_text = text != nullptr ? text : L""; }
  void detail(const wchar_t* text) override { detail_text = text != nullptr ? text : L""; }

  bool shown = false;
  std::wstring summary_text;
  std::wstring detail_text;
};

// The sequences on the host's boxes, one at a time. The thread whose
// sequence runs holds the turn, but no lock: the host's code runs without
// one. When its sequence ends, it runs the sequences queued meanwhile, then
// gives the turn up.
class box_turns {
 public:
  // Runs `sequence` on this thread once no other sequence runs (waiting
  // for that), then the queued ones. What `sequence` returns or throws
  // comes back here.
  template <class Sequence>
  auto run_in_turn(Sequence sequence) -> decltype(sequence()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      freed_.wait(lock, [this] { return !busy_; });
      busy_ = true;
    }
    turn_end end(*this);
    return sequence();
  }

  // Runs `sequence` on this thread at once when no other sequence runs;
  // otherwise queues it for the thread that holds the turn and returns.
  // What it throws is logged.
  void run_or_queue(std::function<void()> sequence) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (busy_) {
        queued_.push_back(std::move(sequence));
        return;
      }
      busy_ = true;
    }
    turn_end end(*this);
    run_logged(sequence);
  }

 private:
  // Ends a turn: the queued sequences, then the turn given up.
  struct turn_end {
    explicit turn_end(box_turns& turns) : turns(turns) {}
    ~turn_end() {
      for (;;) {
        std::function<void()> next;
        {
          std::lock_guard<std::mutex> guard(turns.mutex_);
          if (turns.queued_.empty()) {
            turns.busy_ = false;
            turns.freed_.notify_all();
            return;
          }
          next = std::move(turns.queued_.front());
          turns.queued_.pop_front();
        }
        run_logged(next);
      }
    }
    box_turns& turns;
  };

  static void run_logged(const std::function<void()>& sequence) {
    try {
      sequence();
    } catch (const std::exception& e) {
      XLOG_ERR(log_ins(log_def::main_log)) << L"the error box failed: " << error_text(e);
    } catch (...) {
      XLOG_ERR(log_ins(log_def::main_log)) << L"the error box failed";
    }
  }

  std::mutex mutex_;  // guards busy_ and queued_
  std::condition_variable freed_;
  bool busy_ = false;
  std::deque<std::function<void()>> queued_;
};

box_turns& turns() {
  static box_turns* line = new box_turns;  // never destroyed: boxes may be shown at exit
  return *line;
}

// An error box's sequence with its own copies of the texts.
std::function<void()> error_sequence(const wchar_t* title, std::optional<std::wstring> summary,
                                     std::optional<std::wstring> detail) {
  return [title = std::wstring(title != nullptr ? title : L""), summary = std::move(summary),
          detail = std::move(detail)] {
    err_prompt* box = prompt_admin::error_box(title.c_str());
    if (summary) box->summary(summary->c_str());
    if (detail) box->detail(detail->c_str());
    box->show();
  };
}

fallback_prompt& fallback_notice() {
  static fallback_prompt box;
  return box;
}

fallback_err_prompt& fallback_err_notice() {
  static fallback_err_prompt box;
  return box;
}

}  // namespace

prompt* prompt_admin::_s_notice = nullptr;
err_prompt* prompt_admin::_s_err_notice = nullptr;

std::mutex& prompt_admin::registration_lock() {
  static std::mutex mutex;
  return mutex;
}

void prompt_admin::regist_msg_box(prompt* box) {
  std::lock_guard<std::mutex> guard(registration_lock());
  _s_notice = box;
}

void prompt_admin::regist_err_box(err_prompt* box) {
  std::lock_guard<std::mutex> guard(registration_lock());
  _s_err_notice = box;
}

prompt* prompt_admin::prompt_box(const wchar_t* text, int type) {
  prompt* box = nullptr;
  {
    std::lock_guard<std::mutex> guard(registration_lock());
    box = _s_notice;
  }
  if (box == nullptr) box = &fallback_notice();
  box->set(text, type);
  return box;
}

err_prompt* prompt_admin::error_box(const wchar_t* text) {
  err_prompt* box = nullptr;
  {
    std::lock_guard<std::mutex> guard(registration_lock());
    box = _s_err_notice;
  }
  if (box == nullptr) box = &fallback_err_notice();
  box->set(text, 0);
  return box;
}

bool prompt_admin::ask(const wchar_t* text, int type) {
  return turns().run_in_turn([text, type] {
    prompt* box = prompt_box(text, type);
    box->show();
    return box->answer();
  });
}

void prompt_admin::show_error(const wchar_t* title, const wchar_t* summary) {
  turns().run_or_queue(error_sequence(
      title, summary != nullptr ? std::optional<std::wstring>(summary) : std::nullopt, std::nullopt));
}

bool prompt_admin::report_failure(const wchar_t* title, boost::function<void()> fn, xlogger_holder* log) {
  collected_err_prompt collected;
  if (err_hander::call_proc(fn, &collected, log)) return true;
  turns().run_or_queue(error_sequence(title, collected.summary_text, collected.detail_text));
  return false;
}

}  // namespace orvia
