// The host's two message boxes, as the platform reaches them: the host
// registers a question/notice box and an error box at start; the platform
// takes them with their text already set, then shows them.
//
// Until the host registers a box, a built-in fallback stands in: it writes
// each text to the main log, shows nothing and answers no, so a question
// asked too early is never taken as accepted.
//
// Thread-safety: the sequences of ask, show_error and report_failure on the
// host's boxes run one at a time, so two threads never interleave their
// texts on a box; but no lock is held while the host's code runs, since a
// host may show its boxes on its GUI thread and let the calling thread wait
// for it. A question waits for its turn; an error box whose turn has not
// come is queued, with its texts, and shown by the thread whose sequence
// runs, after its own: its caller does not wait. Identical waiting boxes
// are shown once, and at most max_waiting_error_boxes wait: the rest are
// logged. A question that would wait on its own thread is refused (answered
// no) with a logged error: one asked from inside a shown box's sequence on
// the same thread, and one asked on the thread the boxes are shown on
// (regist_box_thread) while another thread's box is shown. prompt_box and
// error_box take no turn: their callers use the box alone (or call the
// helpers).
#pragma once

#include <boost/function.hpp>
#include <cstddef>
#include <mutex>
#include <thread>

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
  // Names the thread the host's boxes are shown on (its GUI thread), which
  // a box asked for on another thread waits for; a default id names none.
  static void regist_box_thread(std::thread::id thread);

  // The most error boxes that wait for their turn at once.
  static constexpr std::size_t max_waiting_error_boxes = 8;

  // The question/notice box after set(text, type): the registered box, or
  // the fallback when none is. Lives as long as the host keeps it.
  static prompt* prompt_box(const wchar_t* text, int type);
  // The error box after set(text, 0), or the fallback.
  static err_prompt* error_box(const wchar_t* text);

  // In its turn: set(text, type), show, answer. The fallback answers
  // false; so does a question refused because it would wait on its own
  // thread (logged). Exceptions of the host's box leave here.
  static bool ask(const wchar_t* text, int type);
  // In its turn (now, or queued): the error box with `title`, then summary
  // (when given), then show. A failing box is logged; so is a box that
  // finds the queue full.
  static void show_error(const wchar_t* title, const wchar_t* summary);
  // Runs fn through the guarded call (err_hander::call_proc) logging to
  // `log`. When it fails, shows the error box with `title` and the guarded
  // call's summary and detail, in its turn (now, or queued). True when fn
  // returned normally.
  static bool report_failure(const wchar_t* title, boost::function<void()> fn, xlogger_holder* log);

 private:
  // Guards the two statics: read and written under it, never held while a
  // box is called.
  static std::mutex& registration_lock();
};

}  // namespace orvia
