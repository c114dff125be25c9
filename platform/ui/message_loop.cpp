/*
 * Runs the nested loops of the GUI thread and routes messages through them. Each running loop has
 * a frame on the g_frames stack, innermost last: message_loop::run and run_modal_loop push their
 * own, foreign_loop_scope pushes one for a loop run elsewhere. post_message queues from any
 * thread, drain_posted takes the queue over on the GUI thread, and dispatch_through_loop offers
 * each message to the top frame's filters or dialog keys before the window gets it. Quitting stops
 * every frame and stays pending until the outermost message_loop leaves.
 */
#include "platform/ui/message_loop.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>

#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/winmsg/window_messages.h"

namespace platform::ui {

// One running loop of the GUI thread: a message_loop, a modal dialog's loop
// or a message box (which runs GTK's own loop and is stopped through `stop`).
struct loop_frame {
  message_loop* loop = nullptr;
  hwnd modal = 0;
  GMainLoop* main_loop = nullptr;
  std::function<void()> stop;
  // What a modal loop returns when it is stopped without end_dialog, as by a quit.
  int code = IDCANCEL;
  bool ended = false;
};

namespace {

std::vector<loop_frame*> g_frames;  // GUI thread only
bool g_quit_pending = false;
int g_quit_code = 0;
guint g_idle_source = 0;

// Messages posted from any thread, delivered in order on the GUI thread.
std::mutex g_post_mutex;  // guards g_posted and g_drain_scheduled
std::deque<message> g_posted;
bool g_drain_scheduled = false;

void stop_frame(loop_frame& f) {
  f.ended = true;
  if (f.main_loop) g_main_loop_quit(f.main_loop);
  if (f.stop) f.stop();
}

gboolean run_idle(gpointer) {
  // Cleared first, so that an idle handler can arm the next pass.
  g_idle_source = 0;
  // A modal dialog or message box on top has no message_loop, so the search goes down to the
  // nearest frame that has one.
  for (auto it = g_frames.rbegin(); it != g_frames.rend(); ++it) {
    if ((*it)->loop) {
      (*it)->loop->run_idle_handlers();
      break;
    }
  }
  return G_SOURCE_REMOVE;
}

void arm_idle() {
  if (g_idle_source == 0) g_idle_source = g_idle_add_full(G_PRIORITY_LOW, run_idle, nullptr, nullptr);
}

gboolean drain_posted(gpointer) {
  std::deque<message> batch;
  {
    std::lock_guard<std::mutex> lock(g_post_mutex);
    // Taken out under the lock but dispatched without it, as a handler may post again. With the
    // flag cleared, that post schedules a new drain, which a loop nested in the handler can run.
    batch.swap(g_posted);
    g_drain_scheduled = false;
  }
  for (const message& m : batch) dispatch_through_loop(m);
  return G_SOURCE_REMOVE;
}

bool is_same_or_descendant(hwnd h, hwnd ancestor) {
  for (window* w = find_local_window(h); w; w = find_local_window(w->parent())) {
    if (w->handle() == ancestor) return true;
    // The dialog itself has been compared by now; going further would follow a top-level window to
    // its owner.
    if (w->is_top_level()) break;
  }
  return false;
}

}  // namespace

bool post_message(hwnd h, unsigned msg, wparam wp, lparam lp) {
  // A handle that is not found here, yet is owned by this process, names no live window, so the
  // post fails.
  if (!window_system::lookup(h)) {
    // Another process's window: its own queue, through the message layer.
    if (h == 0 || owner_process_of(h) == static_cast<std::uint32_t>(::getpid())) return false;
    return platform::post_message(h, msg, wp, lp);
  }
  std::lock_guard<std::mutex> lock(g_post_mutex);
  g_posted.push_back(message{h, msg, wp, lp});
  // One drain serves all posts made before it runs: three quick posts add one idle source and
  // arrive as a batch of three.
  if (!g_drain_scheduled) {
    g_drain_scheduled = true;
    // g_idle_add is safe from any thread and never runs the function at once.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_posted, nullptr, nullptr);
  }
  return true;
}

message_loop::~message_loop() = default;

void message_loop::add_filter(message_filter* f) {
  // Null and repeats are ignored, so a filter sees a message once. The pointer is borrowed: remove
  // a filter before destroying it.
  if (f && std::find(filters_.begin(), filters_.end(), f) == filters_.end()) filters_.push_back(f);
}
void message_loop::remove_filter(message_filter* f) {
  filters_.erase(std::remove(filters_.begin(), filters_.end(), f), filters_.end());
}
void message_loop::add_idle_handler(idle_handler* h) {
  if (h && std::find(idle_handlers_.begin(), idle_handlers_.end(), h) == idle_handlers_.end()) {
    idle_handlers_.push_back(h);
  }
}
void message_loop::remove_idle_handler(idle_handler* h) {
  idle_handlers_.erase(std::remove(idle_handlers_.begin(), idle_handlers_.end(), h), idle_handlers_.end());
}

bool message_loop::filter(const message& m) {
  // A filter may remove itself (or others) while it runs.
  const std::vector<message_filter*> filters = filters_;
  for (message_filter* f : filters) {
    // Skips a filter that an earlier one removed, since it may no longer exist.
    if (std::find(filters_.begin(), filters_.end(), f) == filters_.end()) continue;
    if (f->pre_translate_message(m)) return true;
  }
  return false;
}

void message_loop::run_idle_handlers() {
  const std::vector<idle_handler*> handlers = idle_handlers_;
  for (idle_handler* h : handlers) {
    if (std::find(idle_handlers_.begin(), idle_handlers_.end(), h) != idle_handlers_.end()) h->on_idle();
  }
}

message_loop* message_loop::current() {
  for (auto it = g_frames.rbegin(); it != g_frames.rend(); ++it) {
    if ((*it)->loop) return (*it)->loop;
  }
  return nullptr;
}

int message_loop::run() {
  // A quit that came first keeps this loop from starting: post_quit_message(3) before the
  // outermost run() makes it return 3 and clears the quit, while a nested run() leaves it pending
  // for the outer loops.
  if (g_quit_pending) {
    if (g_frames.empty()) g_quit_pending = false;
    return g_quit_code;
  }
  loop_frame frame;
  frame.loop = this;
  frame.main_loop = g_main_loop_new(nullptr, FALSE);
  g_frames.push_back(&frame);
  running_ = true;
  arm_idle();
  g_main_loop_run(frame.main_loop);
  running_ = false;
  g_frames.pop_back();
  g_main_loop_unref(frame.main_loop);
  const int code = g_quit_code;
  // The quit is spent once the outermost loop has seen it.
  if (g_frames.empty()) g_quit_pending = false;
  return code;
}

void post_quit_message(int code) {
  g_quit_pending = true;
  g_quit_code = code;
  for (loop_frame* f : g_frames) stop_frame(*f);
}

int run_modal_loop(hwnd modal) {
  window* w = find_local_window(modal);
  if (!w) return -1;
  if (g_quit_pending) {
    destroy_window(modal);
    return IDCANCEL;
  }
  GtkWidget* widget = static_cast<GtkWidget*>(w->widget());
  window* owner = find_local_window(w->parent());
  if (GTK_IS_WINDOW(widget)) gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  if (owner && owner->is_top_level()) owner->enable(false);
  w->show(SW_SHOW);
  w->set_foreground();
  loop_frame frame;
  frame.modal = modal;
  frame.main_loop = g_main_loop_new(nullptr, FALSE);
  g_frames.push_back(&frame);
  if (!frame.ended) g_main_loop_run(frame.main_loop);
  g_frames.erase(std::remove(g_frames.begin(), g_frames.end(), &frame), g_frames.end());
  g_main_loop_unref(frame.main_loop);
  if (owner && is_window(owner->handle())) owner->enable(true);
  // end_dialog merely hides the window, because the handler that called it may still be running;
  // it is destroyed here, after the loop has returned.
  destroy_window(modal);
  if (owner && is_window(owner->handle()) && owner->visible()) owner->set_foreground();
  return frame.code;
}

int run_modal_dialog(const window_options& options) {
  const hwnd h = create_window(options);
  return h ? run_modal_loop(h) : IDCANCEL;
}

bool end_dialog(hwnd dialog, int code) {
  for (loop_frame* f : g_frames) {
    // The first answer counts: after end_dialog(d, IDOK) a second call returns false and the loop
    // still returns IDOK.
    if (f->modal == dialog && !f->ended) {
      f->code = code;
      stop_frame(*f);
      if (window* w = find_local_window(dialog)) w->show(SW_HIDE);
      return true;
    }
  }
  return false;
}

void end_modal_of(hwnd dialog) {
  for (loop_frame* f : g_frames) {
    if (f->modal == dialog && !f->ended) stop_frame(*f);
  }
}

// While this frame is on top, messages go straight to their windows, as it has neither filters nor
// dialog keys.
foreign_loop_scope::foreign_loop_scope(std::function<void()> stop) : frame_(new loop_frame) {
  frame_->stop = std::move(stop);
  g_frames.push_back(frame_);
  if (g_quit_pending) stop_frame(*frame_);
}

foreign_loop_scope::~foreign_loop_scope() {
  g_frames.erase(std::remove(g_frames.begin(), g_frames.end(), frame_), g_frames.end());
  delete frame_;
}

bool is_dialog_message(hwnd dialog, const message& m) {
  if (m.id != WM_KEYDOWN && m.id != WM_KEYUP) return false;
  if (!is_same_or_descendant(m.window, dialog)) return false;
  if (m.w != VK_ESCAPE && m.w != VK_RETURN) return false;
  // The command goes on the key press; its release is swallowed as well.
  if (m.id == WM_KEYDOWN) {
    send_message(dialog, WM_COMMAND, make_wparam(m.w == VK_ESCAPE ? IDCANCEL : IDOK, 0), 0);
  }
  return true;
}

namespace {
struct gui_work {
  const std::function<void()>* work;
  std::promise<void> done;
};

gboolean run_gui_work(gpointer data) {
  auto* job = static_cast<gui_work*>(data);
  try {
    (*job->work)();
    // After this the waiting thread may return and the job be gone, so nothing may touch it.
    job->done.set_value();
  } catch (...) {
    // Hands the exception to the caller's done.get(); it must not unwind through GLib's C code.
    job->done.set_exception(std::current_exception());
  }
  return G_SOURCE_REMOVE;
}
}  // namespace

void run_on_gui_thread(const std::function<void()>& work) {
  // Waiting here for an idle callback of the same thread would never end.
  if (on_gui_thread()) {
    work();
    return;
  }
  gui_work job{&work, {}};
  std::future<void> done = job.done.get_future();
  g_idle_add_full(G_PRIORITY_DEFAULT, run_gui_work, &job, nullptr);
  done.get();
}

bool dispatch_through_loop(const message& m, lresult* result) {
  arm_idle();
  loop_frame* top = g_frames.empty() ? nullptr : g_frames.back();
  // Only the top frame is asked, so the filters of an outer loop do not see messages while a modal
  // dialog is up.
  if (top && top->loop && top->loop->filter(m)) return true;
  if (top && top->modal && is_dialog_message(top->modal, m)) return true;
  auto w = window_system::lookup(m.window);
  if (!w) return false;
  bool handled = false;
  const lresult r = window_system::dispatch(*w, m.id, m.w, m.l, &handled);
  if (result) *result = r;
  return handled;
}

}  // namespace platform::ui
