// The updater's one window: a small skinned dialog that checks whether the
// cloud lists a newer host program, asks the user, stops the host, shows
// the download of the installer with a progress bar, checks the installer's
// signature and runs it. Cancel (the button, the frame's close button, Esc)
// gives up: the download stops, its partial file goes, and a host that was
// stopped is started again.
//
// Exit codes (the message loop's): 0 when the installer was started, when
// nothing is to be done, on every refusal and failure of the update; 2 after
// Cancel; 1 after IDOK (Enter), which otherwise gives up as Cancel does;
// kStartFailedExitCode when the updater itself could not start.
//
// GUI thread only, except the download thread it runs, which shares only the
// atomic progress counts and posts its outcome back as a message.
#pragma once

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cloud/download_observer.h"
#include "common/run_status.h"
#include "common/skin_theme.h"
#include "platform/named_lock.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "ui/cube_bitmap.h"
#include "ui/cube_text_button.h"
#include "ui/dialog_border_base.h"
#include "updater/host_program.h"
#include "updater/update_progress.h"

struct xlogger_holder;

class CMainDlg : public platform::ui::message_handler,
                 public platform::ui::message_filter,
                 public platform::ui::idle_handler {
 public:
  // The dialog's template caption, replaced by the frame's "自动升级" while
  // the dialog initialises.
  static constexpr const wchar_t* kTemplateCaption = L"Pallisk";
  // The posted messages: the checks after the window is up (private), the
  // installer ready (3666, as designed), the download failed (private).
  enum : unsigned { msg_start_checks = 3665, msg_run_installer = 3666, msg_download_failed = 3667 };

  CMainDlg();
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // Creates the dialog (hidden), its filter and idle handler registered with
  // `loop` (which must outlive the dialog's window); 0 when it could not be
  // made.
  platform::ui::hwnd create(platform::ui::message_loop& loop);

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;
  bool pre_translate_message(const platform::ui::message& m) override;
  bool on_idle() override { return false; }

 private:
  void OnInitDialog(platform::ui::window& w);
  void run_checks();
  void set_brenmar_env();
  void start_download();
  void DownLoad(platform::ui::hwnd dialog);
  void OnTimer(platform::ui::window& w);
  void paint_progress(platform::gfx::canvas& target, const platform::gfx::rect& client);
  void on_run_installer();
  void on_download_failed();
  void on_cancel_update();
  // Stops and joins a running download thread; removes its partial files.
  // Sets the cancel flags of both downloads.
  void cancel_downloads();
  void stop_download();
  // Ends the update: `why` is the log's last line after "UpDate程序关闭: ",
  // or, when empty, the installer was started ("UpDate程序下载完成并成功关闭").
  void give_up(int exit_code, const std::wstring& why);
  void CloseDialog(int exit_code, const std::wstring& why);
  void error_box(const std::wstring& text, const std::wstring& detail);

  platform::ui::hwnd dialog_ = 0;
  platform::ui::message_loop* loop_ = nullptr;
  boost::shared_ptr<cube_ui::skin_theme> theme_;
  boost::shared_ptr<cube_ui::cube_text_button> cancel_button_;
  boost::shared_ptr<cube_ui::cube_bitmap> background_;
  boost::shared_ptr<cube_ui::cube_bitmap> bar_empty_;
  boost::shared_ptr<cube_ui::cube_bitmap> bar_full_;
  std::wstring current_version_;
  std::wstring cloud_version_;
  orvia::run_status run_status_;
  std::string env_word_;
  std::string channel_word_ = "release";
  pallisk::update_progress progress_;
  cube_ui::dialog_border_base skin_;
  bool ask_first_ = true;
  xlogger_holder* log_ = nullptr;
  std::unique_ptr<pallisk::host_program> host_;
  // The counts the download thread writes and the timer reads, and the
  // cancel flag the GUI thread sets.
  orvia::download_observer observer_;
  // The signature's download: only its cancel flag is used, so its bytes
  // stay out of the progress counts.
  orvia::download_observer signature_observer_;
  std::thread download_thread_;
  // Why the downloaded installer's signature was refused (empty: accepted);
  // written by the download thread, read after it was joined.
  std::string signature_problem_;
  std::string installer_url_;  // set before the thread starts, then only read
};

// The exit code of an updater that could not start: no display, no runtime
// folder for its lock, pictures of its frame that do not load, a platform
// environment that does not start. A line on standard error and in its log,
// and a box when there is a display, say what failed and where.
constexpr int kStartFailedExitCode = 3;

// The program: the single-instance lock (a second updater ends at once with
// 0 and shows nothing), the window layer, the dialog and its message loop.
// Returns the loop's exit code, or kStartFailedExitCode.
int run_updater(int show_command);
