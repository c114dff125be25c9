#include "core/host/prompt_admin.h"

#include <string>

#include "common/err_hander.h"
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

std::mutex& prompt_admin::lock() {
  static std::mutex mutex;
  return mutex;
}

void prompt_admin::regist_msg_box(prompt* box) {
  std::lock_guard<std::mutex> guard(lock());
  _s_notice = box;
}

void prompt_admin::regist_err_box(err_prompt* box) {
  std::lock_guard<std::mutex> guard(lock());
  _s_err_notice = box;
}

prompt* prompt_admin::prompt_box(const wchar_t* text, int type) {
  prompt* box = _s_notice != nullptr ? _s_notice : &fallback_notice();
  box->set(text, type);
  return box;
}

err_prompt* prompt_admin::error_box(const wchar_t* text) {
  err_prompt* box = _s_err_notice != nullptr ? _s_err_notice : &fallback_err_notice();
  box->set(text, 0);
  return box;
}

bool prompt_admin::ask(const wchar_t* text, int type) {
  std::lock_guard<std::mutex> guard(lock());
  prompt* box = prompt_box(text, type);
  box->show();
  return box->answer();
}

void prompt_admin::show_error(const wchar_t* title, const wchar_t* summary) {
  std::lock_guard<std::mutex> guard(lock());
  err_prompt* box = error_box(title);
  if (summary != nullptr) box->summary(summary);
  box->show();
}

bool prompt_admin::report_failure(const wchar_t* title, boost::function<void()> fn, xlogger_holder* log) {
  collected_err_prompt collected;
  if (err_hander::call_proc(fn, &collected, log)) return true;
  std::lock_guard<std::mutex> guard(lock());
  try {
    err_prompt* box = error_box(title);
    box->summary(collected.summary_text.c_str());
    box->detail(collected.detail_text.c_str());
    box->show();
  } catch (...) {
    // The box is the host's; its failure must not undo the guard.
  }
  return false;
}

}  // namespace orvia
