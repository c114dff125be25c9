// The main window's reminders: its queue of pop-ups (set up with the strip).
#include "launcher/main_dlg.h"

namespace kestin {

void CMainDlg::add_reminder(const std::wstring& text) { reminders_.add_reminder(text); }

int CMainDlg::show_reminders(platform::ui::wparam wp) { return reminders_.show_reminders(wp); }

}  // namespace kestin
