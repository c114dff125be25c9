#include "platform/ui/fd_watch.h"

#include <glib-unix.h>

#include <utility>

namespace platform::ui {

namespace {

// The callback lives with the source: the loop holds it for the length of
// a dispatch, so a callback that stops its own watch runs to its end.
struct watch_callback {
  std::function<void()> on_ready;
};

gboolean on_fd(gint, GIOCondition, gpointer data) {
  static_cast<watch_callback*>(data)->on_ready();
  return G_SOURCE_CONTINUE;
}

void drop_callback(gpointer data) { delete static_cast<watch_callback*>(data); }

}  // namespace

fd_watch::fd_watch(int fd, std::function<void()> on_ready) {
  GSource* source = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_fd)),
                        new watch_callback{std::move(on_ready)}, drop_callback);
  g_source_attach(source, nullptr);
  source_ = source;
}

fd_watch::~fd_watch() { stop(); }

fd_watch::fd_watch(fd_watch&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}

fd_watch& fd_watch::operator=(fd_watch&& other) noexcept {
  if (this != &other) {
    stop();
    source_ = std::exchange(other.source_, nullptr);
  }
  return *this;
}

void fd_watch::stop() {
  if (!source_) return;
  GSource* source = static_cast<GSource*>(std::exchange(source_, nullptr));
  g_source_destroy(source);
  g_source_unref(source);
}

}  // namespace platform::ui
