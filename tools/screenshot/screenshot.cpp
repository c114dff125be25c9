// velmora_screenshot FILE.png: writes what the X server of $DISPLAY shows,
// the whole screen, as a PNG picture. tools/run.sh uses it to show the
// launcher when it runs on a private X server.
#include <gdk/gdk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gdk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  gdk_display_sync(gdk_display_get_default());
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (picture == nullptr) {
    std::fprintf(stderr, "%s: cannot read the screen\n", argv[0]);
    return 1;
  }
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(picture, argv[1], "png", &error, nullptr);
  g_object_unref(picture);
  if (!saved) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], error ? error->message : "?");
    if (error) g_error_free(error);
    return 1;
  }
  return 0;
}
