/*
 * Turns Unix signals into callbacks on the GLib loop: the constructor adds a source for each
 * signal it can watch, and the destructor removes them.
 */
#include "platform/ui/signal_watch.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

namespace platform::ui {

namespace {

// Lives with its source.
struct watched_signal {
  int number;
  std::function<void(int)> on_signal;
};

gboolean on_unix_signal(gpointer data) {
  auto* s = static_cast<watched_signal*>(data);
  s->on_signal(s->number);
  return G_SOURCE_CONTINUE;
}

}  // namespace

signal_watch::signal_watch(std::initializer_list<int> numbers, std::function<void(int)> on_signal) {
  for (int number : numbers) {
    struct sigaction now {};
    if (::sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    // Each source owns a record with its own copy of the callback; the destroy notify frees it
    // when the source is removed.
    auto* s = new watched_signal{number, on_signal};
    const guint source = g_unix_signal_add_full(G_PRIORITY_DEFAULT, number, on_unix_signal, s,
                                                [](gpointer data) { delete static_cast<watched_signal*>(data); });
    if (source == 0) {
      // No source took the record, so nothing else would free it.
      delete s;
      continue;
    }
    sources_.push_back(source);
  }
}

signal_watch::~signal_watch() {
  for (unsigned source : sources_) g_source_remove(source);
}

}  // namespace platform::ui
