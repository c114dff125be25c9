/*
 * Moves text between std::wstring and the GTK clipboard as UTF-8, and gives up early when no
 * display is open.
 */
#include "platform/ui/clipboard.h"

#include <gtk/gtk.h>

#include "platform/text.h"

namespace platform::ui {

bool set_clipboard_text(const std::wstring& text) {
  if (!gdk_display_get_default()) return false;
  const std::string utf8 = wide_to_utf8(text);
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(board, utf8.c_str(), static_cast<gint>(utf8.size()));
  // Asks for the text to be stored outside this process, so that it can outlast it.
  gtk_clipboard_store(board);
  return true;
}

std::wstring clipboard_text() {
  if (!gdk_display_get_default()) return std::wstring();
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) return std::wstring();
  std::wstring wide = utf8_to_wide(text);
  g_free(text);
  return wide;
}

}  // namespace platform::ui
