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

// An error box waiting for its turn, with its own copies of the texts, and
// how many identical ones it stands for.
struct waiting_box {
  std::wstring title;
  std::optional<std::wstring> summary;
  std::optional<std::wstring> detail;
  int times = 1;

  bool same_texts(const waiting_box& other) const {
    return title == other.title && summary == other.summary && detail == other.detail;
  }
  // "title | summary | detail", as far as it has them.
  std::wstring texts() const {
    return title + (summary ? L" | " + *summary : L"") + (detail ? L" | " + *detail : L"");
  }
};

void show_error_box(const waiting_box& box) {
  if (box.times > 1) {
    XLOG_AT_NAMED(log_ins(log_def::main_log), log_info, "orvia::prompt_admin")
        << L"error box shown once for " << box.times << L" like it: " << box.title;
  }
  err_prompt* shown = prompt_admin::error_box(box.title.c_str());
  if (box.summary) shown->summary(box.summary->c_str());
  if (box.detail) shown->detail(box.detail->c_str());
  shown->show();
}

// The sequences on the host's boxes, one at a time. The thread whose
// sequence runs holds the turn, but no lock: the host's code runs without
// one. When its sequence ends, it shows the error boxes queued meanwhile,
// then gives the turn up.
class box_turns {
 public:
  // Runs `sequence` on this thread once no other sequence runs (waiting
  // for that), then the queued boxes. What `sequence` returns or throws
  // comes back here. A thread that would wait on itself is refused: the
  // turn's holder (a box's show asking again), or the thread the boxes are
  // shown on while another thread's box waits for it; then the refusal is
  // logged with `what`, and `refused_answer` returned.
  template <class Sequence, class Answer>
  auto run_in_turn(Sequence sequence, const std::wstring& what, Answer refused_answer) -> decltype(sequence()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const std::thread::id self = std::this_thread::get_id();
      if (busy_ && (holder_ == self || box_thread_ == self)) {
        const bool own_turn = holder_ == self;
        lock.unlock();
        XLOG_AT_NAMED(log_ins(log_def::main_log), log_error, "orvia::prompt_admin")
            << (own_turn ? L"question refused: asked while this thread shows a box: "
                         : L"question refused: the thread the boxes are shown on asked while another box is shown: ")
            << what;
        return refused_answer;
      }
      freed_.wait(lock, [this] { return !busy_; });
      busy_ = true;
      holder_ = self;
    }
    turn_end end(*this);
    return sequence();
  }

  // Shows `box` on this thread at once when no other sequence runs;
  // otherwise queues it for the thread that holds the turn (merged with an
  // identical waiting one; beyond the bound, logged instead) and returns.
  // What the box throws is logged.
  void run_or_queue(waiting_box box) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (busy_) {
        queue(std::move(box));
        return;
      }
      busy_ = true;
      holder_ = std::this_thread::get_id();
    }
    turn_end end(*this);
    show_logged(box);
  }

  void set_box_thread(std::thread::id thread) {
    std::lock_guard<std::mutex> guard(mutex_);
    box_thread_ = thread;
  }

 private:
  // Ends a turn: the queued boxes, then the turn given up.
  struct turn_end {
    explicit turn_end(box_turns& turns) : turns(turns) {}
    ~turn_end() {
      for (;;) {
        waiting_box next;
        {
          std::lock_guard<std::mutex> guard(turns.mutex_);
          if (turns.queued_.empty()) {
            turns.busy_ = false;
            turns.holder_ = std::thread::id();
            turns.freed_.notify_all();
            return;
          }
          next = std::move(turns.queued_.front());
          turns.queued_.pop_front();
        }
        show_logged(next);
      }
    }
    box_turns& turns;
  };

  // With mutex_ held.
  void queue(waiting_box box) {
    for (waiting_box& waiting : queued_) {
      if (waiting.same_texts(box)) {
        ++waiting.times;
        return;
      }
    }
    if (queued_.size() >= prompt_admin::max_waiting_error_boxes) {
      XLOG_AT_NAMED(log_ins(log_def::main_log), log_error, "orvia::prompt_admin")
          << L"error box not shown, " << queued_.size() << L" wait already: " << box.texts();
      return;
    }
    queued_.push_back(std::move(box));
  }

  static void show_logged(const waiting_box& box) {
    try {
      show_error_box(box);
    } catch (const std::exception& e) {
      XLOG_ERR(log_ins(log_def::main_log)) << L"the error box failed: " << error_text(e);
    } catch (...) {
      XLOG_ERR(log_ins(log_def::main_log)) << L"the error box failed";
    }
  }

  std::mutex mutex_;  // guards everything below
  std::condition_variable freed_;
  bool busy_ = false;
  std::thread::id holder_;      // the thread whose sequence runs, while busy_
  std::thread::id box_thread_;  // the thread the host's boxes are shown on; none by default
  std::deque<waiting_box> queued_;
};

box_turns& turns() {
  static box_turns* line = new box_turns;  // never destroyed: boxes may be shown at exit
  return *line;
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

void prompt_admin::regist_box_thread(std::thread::id thread) { turns().set_box_thread(thread); }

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
  return turns().run_in_turn(
      [text, type] {
        prompt* box = prompt_box(text, type);
        box->show();
        return box->answer();
      },
      text != nullptr ? std::wstring(text) : std::wstring(), false);
}

void prompt_admin::show_error(const wchar_t* title, const wchar_t* summary) {
  waiting_box box;
  box.title = title != nullptr ? title : L"";
  if (summary != nullptr) box.summary = summary;
  turns().run_or_queue(std::move(box));
}

bool prompt_admin::report_failure(const wchar_t* title, boost::function<void()> fn, xlogger_holder* log) {
  collected_err_prompt collected;
  if (err_hander::call_proc(fn, &collected, log)) return true;
  waiting_box box;
  box.title = title != nullptr ? title : L"";
  box.summary = collected.summary_text;
  box.detail = collected.detail_text;
  turns().run_or_queue(std::move(box));
  return false;
}

}  // namespace orvia
