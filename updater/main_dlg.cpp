/*
 * Drives one update from the first check to the start of the installer. run_updater takes the
 * single-instance lock, creates the dialog and runs the loop; the dialog's set-up posts
 * msg_start_checks, and run_checks then decides whether to stop the host and start the download
 * thread. That thread hands its outcome back as a posted message, so windows and boxes stay on the
 * GUI thread. The endings meet in CloseDialog, which posts the exit code; give_up goes there too,
 * after restarting a host that was stopped. The thread uses the dialog object, so it has to be
 * joined before the object goes.
 */
#include "updater/main_dlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bus/brenmar/brenmar_env.h"
#include "cloud/cloud_services_impl.h"
#include "cloud/curl_accessor.h"
#include "cloud/remote_utls.h"
#include "cloud/service_provider.h"
#include "common/build_tree.h"
#include "common/install_folders.h"
#include "common/log_setup.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"
#include "common/updater_names.h"
#include "common/version_utls.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/signature.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "ui/about_dlg.h"
#include "ui/cube_msgbox.h"
#include "ui/dialog_template.h"
#include "ui/updater_theme.h"
#include "updater/offline_notice.h"
#include "updater/update_files.h"
#include "updater/update_flag.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

constexpr int kWindowWidth = 411;
constexpr int kWindowHeight = 275;
constexpr unsigned kProgressTimer = 1;
constexpr unsigned kProgressPeriodMs = 33;
constexpr int kAboutCommand = 0xE140;
constexpr int kDownloadTimeoutS = 6000;
constexpr int kSignatureTimeoutS = 60;
const gfx::colour kButtonText = gfx::rgb(0x46, 0x68, 0x71);
const gfx::colour kFrame = gfx::rgb(0x0C, 0x5B, 0xCE);
// Template 129: 321 x 212 dialog units of MS Sans Serif 8, and its Cancel
// button low at the right of the client area.
const gfx::rect kTemplateBox = gfx::rect::from_size(0, 0, 482, 345);
// The box above follows from a base unit of 6 by 13 pixels: 321 * 6 / 4 rounds to 482 and 212 * 13
// / 8 to 345. OnInitDialog shrinks the window to 411 x 275, and the button still fits, ending at x
// 389 and y 233.
const gfx::rect kTemplateCancel = gfx::rect::from_size(330, 212, 59, 21);
const wchar_t kStartFailedCaption[] = L"Velmora提醒";

std::string utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }

// Kind 1 of the process's logs as the updater's log: "$hh:$mm.$ss " lines
// in the Templates folder's "Update_log.log_main.log", debug lines and up.
xlogger_holder* init_update_log(std::wstring folder) {
  // The callers here pass an empty folder and so get the Templates folder.
  if (folder.empty()) folder = platform::templates_folder();
  try {
    orvia::make_folder(folder);
  } catch (const std::exception&) {
    // The console and the debugger output still get the lines.
  }
  orvia::log_setup_options options;
  options.time_format = L"$hh:$mm.$ss ";
  options.file = orvia::folder_under(folder, L"\\" + std::wstring(L"Update_log.log") + L"_main.log");
  options.threshold = orvia::log_debug;
  orvia::setup_log(log_def::main_log, options);
  return log_ins(log_def::main_log);
}

// A start that cannot go on: the line on standard error and in the log
// names what failed and where, a box says the same when there is a display.
int start_failed(xlogger_holder* log, const std::wstring& what, const std::wstring& why, bool with_box) {
  // The reason is written to the log and standard error before the box opens, because the box is
  // modal and holds up the return. The returned code is used directly by run_updater and posted as
  // the quit code by run_checks.
  XLOG_DBG(log) << what << L": " << why;
  std::fprintf(stderr, "Velmora_update: %s: %s\n", utf8(what).c_str(), utf8(why).c_str());
  if (with_box) message_box(0, L"自动升级无法启动：" + what + L"\n" + why, kStartFailedCaption, MB_OK | MB_ICONERROR);
  return kStartFailedExitCode;
}

// Takes the installer and its signature together: for "velmora_setup.exe" also
// "velmora_setup.exe.sig". Errors are dropped, so a file that does not exist is no problem.
void remove_quietly(const std::wstring& path) {
  boost::system::error_code ignored;
  boost::filesystem::remove(platform::native_path(path), ignored);
  boost::filesystem::remove(platform::native_path(path) + ".sig", ignored);
}

}  // namespace

CMainDlg::CMainDlg() = default;

CMainDlg::~CMainDlg() {
  // The flags come before the join, which could otherwise last as long as the transfer's timeout.
  // The join cannot be left out: destroying a std::thread that is still joinable ends the process.
  cancel_downloads();
  if (download_thread_.joinable()) download_thread_.join();
  if (dialog_ && is_window(dialog_)) destroy_window(dialog_);
}

// loop_ is stored before the window is made, because WM_INITDIALOG arrives during creation and
// OnInitDialog registers the filter and idle handler with it.
hwnd CMainDlg::create(message_loop& loop) {
  loop_ = &loop;
  window_options options;
  options.kind = window_kind::dialog;
  options.title = kTemplateCaption;
  options.bounds = kTemplateBox;
  options.handler = this;
  return create_window(options);
}

// Lets the dialog's keyboard handling see a message first. Once CloseDialog has set dialog_ to 0,
// messages pass through untouched.
bool CMainDlg::pre_translate_message(const message& m) { return dialog_ && is_dialog_message(dialog_, m); }

void CMainDlg::OnInitDialog(window& w) {
  dialog_ = w.handle();
  // The plain button has to exist before the skinned one can take it over by its IDCANCEL id
  // further down.
  cube_ui::add_template_control(dialog_, control_kind::owner_draw_button, IDCANCEL, L"Cancel", kTemplateCancel);
  // 2. The theme beside the program (or in the build tree).
  theme_ = cube_ui::get_theme_path();
  // 3. Centred on the screen, top-most, with the skin frame.
  const gfx::size screen = screen_size();
  // Integer halves: a 1920 x 1080 screen gives x = 1509 / 2 = 754 and y = 805 / 2 = 402.
  const int x = (screen.width - kWindowWidth) / 2;
  const int y = (screen.height - kWindowHeight) / 2;
  try {
    skin_.skin_from_folder(dialog_, gfx::rect{x, y, x + kWindowWidth, y + kWindowHeight}, L"自动升级",
                           theme_->theme_dir() + L"\\dialog_board\\");
  } catch (const orvia::cube_ui_err& e) {
    // The kit names a caption button's picture but no frame picture: the
    // message names every picture that did not load.
    std::wstring text;
    // Joins the names with ", " and adds the common ending once. With no picture to name, the
    // original error text is kept. The new exception leaves through create, and run_updater turns
    // it into a failed start.
    for (const std::wstring& picture : skin_.unloaded_pictures())
      text += (text.empty() ? L"" : L", ") + platform::utf8_to_wide(platform::native_path(picture));
    text = text.empty() ? std::wstring(e.msg()) : text + cube_ui::kPictureNotLoaded;
    throw orvia::cube_ui_err(text.c_str());
  }
  w.move(x, y, kWindowWidth, kWindowHeight, true);
  // The two flags make the call ignore the zero position and size, so just the stacking order
  // changes.
  w.set_pos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // 4. The log.
  log_ = init_update_log(L"");
  // 6. The loop's filter and idle handler.
  if (loop_) {
    loop_->add_filter(this);
    loop_->add_idle_handler(this);
  }
  // 7. The skinned Cancel button, the progress pictures, no task-bar entry.
  cancel_button_.reset(new cube_ui::cube_text_button(L"取 消", theme_->theme_file(L"\\text_btn_small.BMP"), L"取消下载",
                                                     kButtonText, 16, 14));
  cancel_button_->subclass_window(w.child_by_id(IDCANCEL));
  background_.reset(new cube_ui::cube_bitmap);
  bar_empty_.reset(new cube_ui::cube_bitmap);
  bar_full_.reset(new cube_ui::cube_bitmap);
  background_->load(theme_->theme_file(L"\\updata\\updata_bg.BMP"), cube_ui::cube_bitmap::kNoColour);
  bar_empty_->load(theme_->theme_file(L"\\updata\\background.BMP"), cube_ui::cube_bitmap::kNoColour);
  bar_full_->load(theme_->theme_file(L"\\updata\\foreground.BMP"), cube_ui::cube_bitmap::kNoColour);
  w.set_tool_window(true);
  host_ = std::make_unique<pallisk::host_program>(platform::own_program_path());
  // The checks ask questions in boxes of their own: they run once the
  // window is up and the loop runs.
  post_message(dialog_, msg_start_checks);
}

// The steps depend on each other: the environment must run before the cloud is asked, and the
// version text must be checked before start_download builds an address from it. Each early return
// has already posted a quit message, so the loop ends after it.
void CMainDlg::run_checks() {
  // 5. The platform's environment, as the host program starts it.
  try {
    orvia::brenmar_env::ins()->start_init(L"velmora_brenmar", log_);
  } catch (const std::exception& e) {
    stop_download();
    if (dialog_ && is_window(dialog_)) destroy_window(dialog_);
    dialog_ = 0;
    // start_failed runs first as the argument, so its box has been closed by the time the quit
    // message is posted. CloseDialog is not used here because the exit code comes from
    // start_failed.
    post_quit_message(start_failed(log_, L"环境启动失败", orvia::error_text(e), true));
    return;
  }
  XLOG_DBG(log_) << "Velmora_Update: Start ";
  // 8. The host's version and the ping.
  orvia::nimbra::stat_svc_impl stat(
      boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), log_);
  current_version_ = orvia::file_version_info(platform::utf8_to_wide(host_->path())).file_version();
  orvia::normalize_version_text(current_version_);
  // The ping, which also says which address was tried and why it failed.
  orvia::transfer_failure offline;
  try {
    stat.check_live(current_version_);
  } catch (const std::exception& e) {
    // failure_of does not return kind none, so an exception from the ping takes the offline branch
    // below even when it carries no transfer details.
    offline = pallisk::failure_of(e);
  }
  if (offline.kind != orvia::transfer_failure::none) {
    orvia::brenmar_env::ins()->net_offline();
    XLOG_DBG(log_) << pallisk::offline_log_line(offline);
    error_box(pallisk::kOfflineText, pallisk::offline_detail(offline));
    CloseDialog(0, L"不能连接Velmora的服务");
    return;
  }
  // 9. The channel, and the newest version the cloud lists.
  set_brenmar_env();
  run_status_.on_line = true;
  try {
    orvia::nimbra::cube_svc_impl cubes(boost::bind(&orvia::nimbra::remote_utls::get_ori_acs), nullptr);
    const auto type = orvia::brenmar_env::ins()->get_sys_type() == L"drassel" ? orvia::nimbra::cube_svc::drassel_setup
                                                                              : orvia::nimbra::cube_svc::velmora_setup;
    orvia::cube_item::sptr_vector_t items;
    std::string err;
    if (cubes.list_cubes(type, items, err) != 1) throw orvia::nimbra_err(L"获取云端组件列表失败");
    // Each non-null item overwrites the one before, so the last one in the list decides. An empty
    // list leaves cloud_version_ empty, which the format check below refuses.
    for (const orvia::cube_item::sptr& item : items)
      if (item) cloud_version_ = item->version;
  } catch (const std::exception& e) {
    XLOG_DBG(log_) << L"获取云端组件列表失败: " << orvia::error_text(e);
    CloseDialog(0, L"获取云端组件列表失败");
    return;
  }
  // 10.
  XLOG_DBG(log_) << L"当前版本 : " << current_version_ << L"云端版本 : " << cloud_version_;
  // The cloud's text becomes part of an address and a file name.
  if (!pallisk::is_dotted_version(cloud_version_)) {
    XLOG_DBG(log_) << L"云端版本格式错误, 不升级: " << cloud_version_;
    CloseDialog(0, L"云端版本格式错误");
    return;
  }
  // 11. A live mapping holding 0 says: update without asking.
  ask_first_ = pallisk::read_ask_first();
  // 12.
  if (ask_first_) {
    if (!orvia::version_less(current_version_, cloud_version_)) {
      cube_msgbox box(L"暂无升级", 2);
      box.set_detail(L"暂时没有新版本发布，敬请关注！");
      box.do_modal(active_window());
      XLOG_DBG(log_) << L"暂无升级，退出程序";
      CloseDialog(0, L"暂无升级");
      return;
    }
    cube_msgbox box(L"Velmora有新版本：" + cloud_version_ + L" 是否升级？", 18);
    box.do_modal(active_window());
    // The host has not been touched yet, so CloseDialog is enough here; give_up is for the time
    // after the host may have been stopped.
    if (box.result() == 0) {
      XLOG_DBG(log_) << L"选择取消下载,退出程序";
      CloseDialog(0, L"用户选择不升级");
      return;
    }
  }
  // 13. The host closes (or is ended) before its installer comes.
  const int running = host_->stop();
  for (const std::string& how : host_->ended_how()) {
    XLOG_DBG(log_) << "velmora.exe: " << how;
  }
  if (running > 0) {
    XLOG_DBG(log_) << L"成功得到velmora.exe句柄";
  }
  // 14.
  start_download();
}

// Finds the home folder, reads the environment word from its env.dat and turns that into a release
// status. The status selects both the cloud service and channel_word_, so this has to run before
// start_download, which uses the two for the installer's address.
void CMainDlg::set_brenmar_env() {
  // The home: the program's folder, or the build tree's "brenmar" when the
  // program runs from one.
  std::wstring home;
  const std::wstring space = orvia::build_tree_root();
  const std::string module = platform::own_program_path();
  // Both conditions are needed for the build tree: a known root and "brenmar_bin" somewhere in the
  // program's path. Otherwise the program's own folder is the home.
  if (space.empty() || module.find("brenmar_bin") == std::string::npos) {
    XLOG_DBG(log_) << "CMainDlg::set_brenmar_env" << module;
    home = platform::utf8_to_wide(platform::folder_of(module));
  } else {
    home = space + L"\\brenmar";
    // Each round removes one backslash of the first pair and searches again from the start, so a
    // run of three also shrinks to one.
    for (size_t at = home.find(L"\\\\"); at != std::wstring::npos; at = home.find(L"\\\\")) home.erase(at, 1);
  }
  env_word_ = utf8(orvia::read_env_word(orvia::normalize_path(home + L"\\resources\\env.dat")));
  run_status_.release_status = orvia::release_status_of(platform::utf8_to_wide(env_word_));
  // Status 0 gives "dev", 1 gives "alpha" and any other value "release". The word becomes part of
  // the installer's file name on the server.
  channel_word_ = run_status_.release_status == 0 ? "dev" : run_status_.release_status == 1 ? "alpha" : "release";
  orvia::nimbra::service_provider::ins()->using_svc(run_status_.release_status);
}

void CMainDlg::start_download() {
  installer_url_ = pallisk::build_installer_url(orvia::nimbra::service_provider::ins()->setup_addr(), cloud_version_,
                                                channel_word_);
  if (window* w = find_local_window(dialog_)) {
    // Active again once the boxes are gone: Esc and Enter reach it.
    w->set_foreground();
    w->set_timer(kProgressTimer, kProgressPeriodMs);
  }
  // The window handle is copied into the thread, which therefore does not read dialog_, a field
  // the GUI thread changes. installer_url_ is complete by now and must not be changed while the
  // thread runs.
  download_thread_ = std::thread([this, dialog = dialog_] { DownLoad(dialog); });
  XLOG_DBG(log_) << L"下载线程开始";
}

// Runs on the download thread. Installer and signature are fetched into the cache folder, copied
// to the data folder when both are complete, and the signature is checked on the copy that will be
// run. It touches no window and reports by posting a message.
void CMainDlg::DownLoad(hwnd dialog) {
  const std::wstring temporary = pallisk::get_data_home(L"cache", pallisk::kSetupFileName);
  const std::wstring target = pallisk::get_data_home(L"data", pallisk::kSetupFileName);
  const std::string temporary_path = platform::native_path(temporary);
  const std::string target_path = platform::native_path(target);
  // After a cancel nothing is posted, because the GUI thread that set the flag is already waiting
  // in a join and closes the dialog itself.
  const auto fail = [&](const std::string& why) {
    XLOG_DBG(log_) << why;
    remove_quietly(temporary);
    if (!observer_.cancelled.load()) post_message(dialog, msg_download_failed);
  };
  // Both folders the user's alone, both paths free: a failed download
  // leaves no old installer behind.
  const struct {
    const std::string& path;
    const char* missing;
    const char* made;
  } folders[] = {{temporary_path, "临时文件或路径不存在", "临时文件或路径创建是否成功： "},
                 {target_path, "目标文件或路径不存在", "目标文件或路径创建是否成功： "}};
  for (const auto& folder : folders) {
    // The path tested is the installer file, not its folder, and the result affects nothing but
    // the log lines.
    const bool existed = boost::filesystem::exists(folder.path);
    if (!existed) {
      XLOG_DBG(log_) << folder.missing;
    }
    // The folder check comes before the first write, so nothing is stored in a folder that fails
    // it.
    const std::string problem = pallisk::make_private_folder(platform::folder_of(folder.path));
    if (!existed) {
      XLOG_DBG(log_) << folder.made << (problem.empty() ? 1 : 0);
    }
    if (!problem.empty()) return fail("下载目录不安全: " + problem);
  }
  remove_quietly(temporary);
  // The target has to be free for a second reason: copy_file without options fails when its
  // destination exists.
  remove_quietly(target);
  orvia::acs_result got;
  {
    std::ofstream out(temporary_path, std::ios::binary | std::ios::trunc);
    XLOG_DBG(log_) << L"下载到：  " << temporary;
    XLOG_DBG(log_) << "下载安装包路径：  " << installer_url_;
    if (!out) return fail("cannot write " + temporary_path);
    try {
      orvia::curl_accessor acs(&observer_);
      got = acs.get(installer_url_.c_str(), out, nullptr, kDownloadTimeoutS);
    } catch (const std::exception& e) {
      got.fail(utf8(orvia::error_text(e)));
    }
    out.close();
    // Buffered data may reach the disk as late as close, so a full disk can show up just here,
    // after a transfer that itself reported success.
    if (got.ok && !out) got.fail("cannot write " + temporary_path);
  }
  if (got.ok && !observer_.cancelled.load()) {
    // The signature lies beside the installer on the download host.
    std::ofstream sig(temporary_path + ".sig", std::ios::binary | std::ios::trunc);
    // got is used again for the signature, so one test below covers both transfers. sig closes at
    // the end of this block, which puts its bytes in the file before it is copied.
    try {
      orvia::curl_accessor acs(&signature_observer_);
      const std::string sig_url = installer_url_ + ".sig";
      got = acs.get(sig_url.c_str(), sig, nullptr, kSignatureTimeoutS);
    } catch (const std::exception& e) {
      got.fail(utf8(orvia::error_text(e)));
    }
  }
  // Tested before got.ok, because a cancelled transfer may also report an error and should be
  // logged as a cancel.
  if (observer_.cancelled.load()) return fail("下载已取消");
  if (!got.ok) return fail("下载安装包失败! " + got.message());
  XLOG_DBG(log_) << "下载安装包成功!";
  boost::system::error_code error;
  boost::filesystem::copy_file(temporary_path, target_path, error);
  // Both copies share one error variable: the signature is copied after a successful first copy,
  // and the next line catches a failure of either.
  if (!error) boost::filesystem::copy_file(temporary_path + ".sig", target_path + ".sig", error);
  if (error) return fail("cannot copy the installer: " + error.message());
  ::chmod(target_path.c_str(), 0700);
  remove_quietly(temporary);
  // Checked here, off the window's thread: the whole installer is read.
  signature_problem_ = platform::check_detached_signature(
      target_path, platform::parse_ed25519_keys(platform::setting("installer_publisher_keys")));
  // Posted for a refused signature too. The verdict is stored before the post, and
  // on_run_installer reads it after joining the thread.
  post_message(dialog, msg_run_installer);
}

void CMainDlg::OnTimer(window& w) {
  // The two counts are atomics that the download thread may be changing. The timer stops once tick
  // returns true.
  if (progress_.tick(observer_._total_size.load(), observer_.received.load())) w.kill_timer(kProgressTimer);
  const gfx::rect text_strip{50, 150, 250, 200};
  const gfx::rect bar_strip{50, 155, 360, 167};
  w.redraw_now(&text_strip);
  w.redraw_now(&bar_strip);
}

void CMainDlg::paint_progress(gfx::canvas& target, const gfx::rect& client) {
  // Everything is drawn into an image and copied to the window in one go, which avoids flicker.
  // The minimum of 1 keeps the image valid for an empty client area.
  gfx::image memory = gfx::image::blank(std::max(1, client.width()), std::max(1, client.height()),
                                        gfx::rgb(255, 255, 255));
  {
    gfx::canvas c(memory);
    if (background_) background_->draw(c, 1, 1);
    if (bar_empty_) bar_empty_->draw(c, 50, 155);
    if (bar_full_ && !bar_full_->empty()) {
      // The bar is a left cap of 5 pixels at x 50, a middle part of the given width at 55 and a
      // right cap after it. For width 100 the middle covers 55 to 154 and the right cap starts at
      // 155. At width 0 the two caps touch. Magenta pixels of the picture are left out.
      const int width = progress_.bar_width();
      const int right = std::max(5, bar_full_->width() - 5);
      bar_full_->draw_keyed(c, 50, 155, gfx::rect{0, 0, 5, bar_full_->height()}, gfx::magenta, true);
      if (width > 0)
        bar_full_->draw_keyed(c, 55, 155, gfx::rect{5, 0, 5 + width, bar_full_->height()}, gfx::magenta, true);
      bar_full_->draw_keyed(c, 55 + width, 155, gfx::rect{right, 0, right + 5, bar_full_->height()}, gfx::magenta,
                            true);
    }
    const gfx::font font{L"新宋体", 12, 400};
    // Until the cloud's list has been read, cloud_version_ is empty and the line shows just its
    // fixed words.
    c.draw_text(L"正在升级至" + cloud_version_, gfx::rect{51, 137, 351, 187}, font, gfx::rgb(0, 0, 0));
    c.draw_text(progress_.text(), gfx::rect{51, 175, 551, 225}, font, gfx::rgb(0, 0, 0));
    c.frame_rect(gfx::rect{0, 0, client.width(), client.height()}, kFrame);
  }
  target.blit(memory, 0, 0);
}

void CMainDlg::on_run_installer() {
  // The thread posted this message as its last step, so the join is short. It also makes the
  // stop_download inside CloseDialog return at once.
  if (download_thread_.joinable()) download_thread_.join();
  const std::wstring target = pallisk::get_data_home(L"data", pallisk::kSetupFileName);
  const std::string target_path = platform::native_path(target);
  const std::string problem = signature_problem_;
  if (!problem.empty()) {
    XLOG_DBG(log_) << "安装包签名校验失败: " << problem;
    // The refused installer is deleted before the box opens, so it does not stay on disk while the
    // box waits for the user.
    remove_quietly(target);
    error_box(L"安装包校验失败,无法升级", platform::utf8_to_wide(problem));
    give_up(0, L"安装包签名校验失败");
    return;
  }
  // Detached, so that the installer goes on running after the updater has ended.
  const platform::spawn_result started = platform::spawn_detached(target_path, {});
  XLOG_DBG(log_) << "开启" << target_path << "否成功：" << (started.started ? 1 : 0);
  if (started.started)
    CloseDialog(0, L"");
  else
    CloseDialog(0, L"安装程序无法启动");
}

void CMainDlg::on_download_failed() {
  // DownLoad has already removed its partial files. Once joined, the thread is no longer seen as
  // running by give_up.
  if (download_thread_.joinable()) download_thread_.join();
  error_box(L"下载文件出错", L"可能是网络超时");
  give_up(0, L"下载安装包失败");
}

void CMainDlg::on_cancel_update() { give_up(IDCANCEL, L"用户取消升级"); }

void CMainDlg::cancel_downloads() {
  // Both flags are set because the caller cannot tell which transfer the thread is in. Nothing
  // sets them back, so one dialog object serves one download.
  observer_.cancelled.store(true);
  signature_observer_.cancelled.store(true);
}

void CMainDlg::stop_download() {
  // Not joinable means that no download was started or that it was joined before, which makes
  // repeated calls harmless.
  if (!download_thread_.joinable()) return;
  cancel_downloads();
  // Blocks the GUI thread until DownLoad returns. This cannot deadlock, since the thread posts its
  // messages and does not wait for an answer. The files are removed afterwards, when nobody writes
  // to them any more.
  download_thread_.join();
  remove_quietly(pallisk::get_data_home(L"cache", pallisk::kSetupFileName));
}

void CMainDlg::give_up(int exit_code, const std::wstring& why) {
  // The download ends before the host is started again, so the restarted host does not run beside
  // it.
  stop_download();
  // Only a host that the updater stopped is started again.
  if (host_ && host_->stopped_any()) {
    const bool started = host_->restart();
    XLOG_DBG(log_) << "开启" << host_->path() << "否成功：" << (started ? 1 : 0);
  }
  CloseDialog(exit_code, why);
}

void CMainDlg::CloseDialog(int exit_code, const std::wstring& why) {
  // Needed for callers that come here directly; after give_up it finds no running thread.
  stop_download();
  // Destroying the window sends WM_DESTROY, which takes the dialog off the loop's lists while
  // loop_ is still valid.
  if (dialog_ && is_window(dialog_)) destroy_window(dialog_);
  dialog_ = 0;
  post_quit_message(exit_code);
  // The last line says how the update ended.
  if (why.empty())
    XLOG_DBG(log_) << "UpDate程序下载完成并成功关闭";
  else
    XLOG_DBG(log_) << L"UpDate程序关闭: " << why;
}

void CMainDlg::error_box(const std::wstring& text, const std::wstring& detail) {
  cube_msgbox box(text, 3);
  box.set_detail(detail);
  try {
    box.do_modal(active_window());
  } catch (const std::exception& e) {
    // A box that cannot be shown must not stop the caller from closing the dialog, so its text
    // goes to the log instead.
    XLOG_DBG(log_) << text << L": " << orvia::error_text(e);
  }
}

// True means the message is dealt with and result holds the answer; false leaves it to the default
// handling.
bool CMainDlg::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog(w);
      result = 1;
      return true;
    case WM_DESTROY:
      if (loop_) {
        loop_->remove_filter(this);
        loop_->remove_idle_handler(this);
      }
      result = 0;
      return true;
    case WM_ERASEBKGND:
      // wp carries the canvas to paint on; when it is null nothing is drawn.
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) paint_progress(*c, w.client_rect());
      result = 0;
      return true;
    case WM_TIMER:
      OnTimer(w);
      result = 0;
      return true;
    case msg_start_checks:
      run_checks();
      result = 0;
      return true;
    case msg_run_installer:
      on_run_installer();
      result = 0;
      return true;
    case msg_download_failed:
      on_download_failed();
      result = 0;
      return true;
    case WM_COMMAND:
      switch (low_word(wp)) {
        case IDOK:
          // Enter ends the updater as Cancel does, with its own code.
          give_up(IDOK, L"用户结束升级");
          result = 0;
          return true;
        case IDCANCEL:
          on_cancel_update();
          result = 0;
          return true;
        case kAboutCommand: {
          CAboutDlg about;
          about.do_modal(active_window());
          result = 0;
          return true;
        }
        default:
          return false;
      }
    default:
      return false;
  }
}

int run_updater(int show_command) {
  // A second updater ends at once, before any window.
  std::optional<platform::named_lock> instance;
  try {
    // The lock object is declared ahead of the loop and the dialog, so it is released after both
    // are gone and a new updater cannot overlap with this one's clean-up.
    instance.emplace(orvia::kUpdaterLockName);
  } catch (const std::exception& e) {
    // initialize() supplies the last argument: the box is shown if the window layer starts,
    // otherwise the log and standard error have to do.
    return start_failed(init_update_log(L""), L"单实例锁无法建立", platform::utf8_to_wide(e.what()), initialize());
  }
  if (!instance->try_lock()) return 0;
  if (!initialize()) {
    const char* display = std::getenv("DISPLAY");
    return start_failed(init_update_log(L""), L"没有图形界面",
                        L"cannot open the X display " + platform::utf8_to_wide(display ? display : ""), false);
  }
  message_loop loop;
  // Declared after the loop and so destroyed before it, because destroying the window still calls
  // the loop to unregister.
  CMainDlg dialog;
  hwnd h = 0;
  try {
    h = dialog.create(loop);
  } catch (const std::exception& e) {
    return start_failed(init_update_log(L""), L"窗口皮肤无法加载", orvia::error_text(e), true);
  }
  if (!h) return start_failed(init_update_log(L""), L"窗口无法创建", L"CMainDlg", true);
  if (window* w = find_local_window(h)) w->show(show_command);
  return loop.run();
}
