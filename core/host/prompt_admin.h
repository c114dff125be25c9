// The host's two message boxes, as the platform reaches them: the host
// registers a question/notice box and an error box at start; the platform
// takes them with their text already set, then shows them.
//
// Until the host registers a box, a built-in fallback stands in: it writes
// each text to the main log, shows nothing and answers no, so a question
// asked too early is never taken as accepted.
//
// Thread-safety: one process-wide lock serialises registration and the
// whole sequences of ask, show_error and report_failure, so two threads
// never interleave their texts on a shared box. prompt_box and error_box
// take no lock: their callers use the box alone (or call the helpers).
#pragma once

#include <boost/function.hpp>
#include <mutex>

#include "common/err_prompt.h"
#include "platform/context/xlogger.h"

namespace orvia {

class CULMETH_API prompt_admin {
 public:
  prompt_admin& operator=(const prompt_admin&) { return *this; }

  // The registered boxes (never owned); null until registered.
  static prompt* _s_notice;
  static err_prompt* _s_err_notice;

  // Store the host's box; a later call replaces it.
  static void regist_msg_box(prompt* box);
  static void regist_err_box(err_prompt* box);

  // The question/notice box after set(text, type): the registered box, or
  // the fallback when none is. Lives as long as the host keeps it.
  static prompt* prompt_box(const wchar_t* text, int type);
  // The error box after set(text, 0), or the fallback.
  static err_prompt* error_box(const wchar_t* text);

  // Under the lock: set(text, type), show, answer. The fallback answers
  // false.
  static bool ask(const wchar_t* text, int type);
  // Under the lock: the error box with `title`, then summary (when given),
  // then show.
  static void show_error(const wchar_t* title, const wchar_t* summary);
  // Runs fn through the guarded call (err_hander::call_proc) logging to
  // `log`. When it fails, takes the lock and shows the error box with
  // `title` and the guarded call's summary and detail. The lock is not held
  // while fn runs. True when fn returned normally.
  static bool report_failure(const wchar_t* title, boost::function<void()> fn, xlogger_holder* log);

 private:
  // Guards the two statics' writes and every helper's sequence on a box.
  static std::mutex& lock();
};

}  // namespace orvia
