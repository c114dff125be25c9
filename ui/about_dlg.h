// The launcher's About box (command 100): a modal dialog with the program's
// icon, its name and version 1.0, and an OK button; centred on its parent.
// GUI thread only.
#pragma once

#include "platform/ui/window.h"

class CAboutDlg : public platform::ui::message_handler {
 public:
  enum : int { id_text = 1001, id_icon = 1002 };
  static constexpr const wchar_t* kTitle = L"About";
  static constexpr const wchar_t* kText = L"Kestin Version 1.0";

  CAboutDlg() = default;
  CAboutDlg(const CAboutDlg&) = delete;
  CAboutDlg& operator=(const CAboutDlg&) = delete;

  // Shows the box over `parent` and returns IDOK or IDCANCEL.
  int do_modal(platform::ui::hwnd parent);
  platform::ui::hwnd handle() const { return window_; }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 private:
  platform::ui::hwnd window_ = 0;
};
