/*
 * Shows a modal GTK dialog and maps its response to an ID value. A call on the GUI thread goes
 * straight to show_box; another thread puts a request on its own stack, queues it as an idle
 * callback and blocks on a future until the answer is there. While the dialog runs, the owner's
 * top-level window is disabled and the nested loop is registered with the message loop. A result
 * of 0 means that no box could be shown.
 */
#include "platform/ui/message_box.h"

#include <gtk/gtk.h>

#include <future>

#include "platform/text.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace platform::ui {

namespace {

int show_box(hwnd owner, const std::wstring& text, const std::wstring& caption, unsigned type);

// A box asked for by another thread, shown by the GUI thread.
struct box_request {
  hwnd owner;
  std::wstring text, caption;
  unsigned type;
  std::promise<int> answer;
};

gboolean show_requested_box(gpointer data) {
  auto* request = static_cast<box_request*>(data);
  // The last use of request: once the answer is set, the waiting thread may return and take the
  // object with it.
  request->answer.set_value(show_box(request->owner, request->text, request->caption, request->type));
  return G_SOURCE_REMOVE;
}

}  // namespace

int message_box(hwnd owner, const std::wstring& text, const std::wstring& caption, unsigned type) {
  // A program's first box may come before any window: it brings GTK up on
  // this thread.
  if (on_gui_thread() || (!gdk_display_get_default() && initialize())) return show_box(owner, text, caption, type);
  // GTK belongs to the GUI thread: hand the box over and wait for it.
  if (!on_gui_thread() && !gdk_display_get_default()) return 0;
  box_request request{owner, text, caption, type, {}};
  std::future<int> answer = request.answer.get_future();
  g_idle_add_full(G_PRIORITY_DEFAULT, show_requested_box, &request, nullptr);
  return answer.get();
}

namespace {

int show_box(hwnd owner, const std::wstring& text, const std::wstring& caption, unsigned type) {
  if (!initialize()) return 0;
  // The owner may be a child control: the walk ends at the top-level window around it, or at null,
  // which gives a box without a parent.
  window* owner_window = find_local_window(owner);
  while (owner_window && !owner_window->is_top_level()) owner_window = find_local_window(owner_window->parent());
  GtkWindow* parent = owner_window && GTK_IS_WINDOW(owner_window->widget())
                          ? GTK_WINDOW(owner_window->widget())
                          : nullptr;
  GtkMessageType kind = GTK_MESSAGE_OTHER;
  // The high half of the low byte picks the icon, the low half the buttons: 0x34 is a warning with
  // Yes and No.
  switch (type & 0xF0) {
    case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: kind = GTK_MESSAGE_INFO; break;
    default: break;
  }
  const unsigned buttons = type & 0x0F;
  // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          kind, GTK_BUTTONS_NONE, "%s", wide_to_utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), wide_to_utf8(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  // The answer for closing the box; it stays IDOK where OK is the only button.
  int cancel_answer = IDOK;
  if (buttons == MB_YESNO) {
    gtk_dialog_add_buttons(GTK_DIALOG(box), "是(_Y)", GTK_RESPONSE_YES, "否(_N)", GTK_RESPONSE_NO, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
    cancel_answer = IDNO;
  } else if (buttons == MB_OKCANCEL) {
    gtk_dialog_add_buttons(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK, "取消", GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    cancel_answer = IDCANCEL;
  } else {
    gtk_dialog_add_button(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
  if (owner_window) owner_window->enable(false);
  int response = GTK_RESPONSE_DELETE_EVENT;
  {
    // Lets post_quit_message close the running box as if the user had. The scope ends before the
    // box is destroyed, so the stop function can't reach a dead widget.
    foreign_loop_scope scope([box] { gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT); });
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
    response = gtk_dialog_run(GTK_DIALOG(box));
  }
  gtk_widget_destroy(box);
  if (owner_window && is_window(owner)) owner_window->enable(true);
  switch (response) {
    case GTK_RESPONSE_OK: return IDOK;
    case GTK_RESPONSE_CANCEL: return IDCANCEL;
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    default: return cancel_answer;
  }
}

}  // namespace

}  // namespace platform::ui
