/*
 * Offers two clean-up steps in a modal box, runs the chosen ones through the assistant environment
 * and tells the user the outcome in one message. do_modal blocks while handle_message serves the
 * dialog: WM_INITDIALOG builds and skins the controls, and OK reads the check boxes. Each step
 * ends as a step value, from which both the log line and the user's text are made. The number of
 * farm windows is fixed at construction, so the object is meant to be made just before it is
 * shown.
 */
#include "launcher/erase_buf_dlg.h"

#include "bus/kestin/kestin_env.h"
#include "common/orvia_err.h"
#include "launcher/main_dlg.h"
#include "platform/context/xlogger.h"
#include "platform/gfx/canvas.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "ui/dialog_template.h"

namespace kestin {

using namespace platform::ui;

namespace {
// Resource 206: 216 x 94 dialog units.
const gfx::rect kTemplate = gfx::rect::from_size(0, 0, 324, 153);
const gfx::colour kTextColour = gfx::rgb(70, 104, 113);

// What became of one clean-up step.
enum class step { not_asked, done, refused, failed };

const wchar_t* word_of(step s) {
  switch (s) {
    case step::done: return L"done";
    case step::refused: return L"refused";
    case step::failed: return L"failed";
    default: return L"not asked";
  }
}

// The box's text: "清理完毕" only when every step asked for was done.
std::wstring report_of(step cache, step cookies) {
  // A step nobody asked for does not spoil the good report: cache done with cookies not_asked
  // still gives the short text.
  const auto fine = [](step s) { return s == step::done || s == step::not_asked; };
  if (fine(cache) && fine(cookies)) return L"清理完毕";
  std::wstring text;
  // The sentences are joined, cache first: cache done with cookies refused tells of the emptied
  // cache and then asks to close the farm windows. A refused cache has no sentence because on_ok
  // never produces one.
  if (cache == step::done) text += L"缓存已清空。";
  if (cache == step::failed) text += L"缓存没有清空（详情见日志）。";
  if (cookies == step::done) text += L"cookie已删除。";
  if (cookies == step::failed) text += L"cookie没有删除（详情见日志）。";
  if (cookies == step::refused) text += L"农场窗口正在使用cookie，没有删除：请关闭所有农场窗口后再删除cookie。";
  return text;
}

}  // namespace

erase_buf_dlg::erase_buf_dlg(int farm_windows)
    : theme_(get_context_object<cube_ui::skin_theme>(L"skin_theme")), farm_windows_(farm_windows) {}

erase_buf_dlg::~erase_buf_dlg() = default;

int erase_buf_dlg::do_modal(hwnd owner) {
  window_options options;
  options.kind = window_kind::dialog;
  options.parent = owner;
  options.bounds = kTemplate;
  options.handler = this;
  const int code = run_modal_dialog(options);
  // on_init_dialog stored the handle; it is dropped here so that handle() does not name a dialog
  // that has ended.
  window_ = 0;
  return code;
}

bool erase_buf_dlg::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_INITDIALOG:
      on_init_dialog(w);
      result = 1;
      return true;
    case WM_ERASEBKGND:
      // wParam carries the canvas as a pointer. Without one nothing is painted, yet the message
      // still counts as handled.
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) c->fill_rect(w.client_rect(), gfx::rgb(255, 255, 255));
      result = 1;
      return true;
    case WM_CTLCOLORSTATIC:
      result = 0;  // transparent text on the white face
      return true;
    case WM_COMMAND:
      if (low_word(wp) == IDOK) {
        on_ok(w);
        result = 1;
        return true;
      }
      if (low_word(wp) == IDCANCEL) {
        end_dialog(w.handle(), IDCANCEL);
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void erase_buf_dlg::on_init_dialog(window& w) {
  window_ = w.handle();
  cube_ui::add_template_control(window_, control_kind::owner_draw_button, IDOK, L"确定",
                                gfx::rect::from_size(100, 110, 75, 21));
  cube_ui::add_template_control(window_, control_kind::check_box, id_clear_cache, L"清空缓存",
                                gfx::rect::from_size(40, 50, 100, 20));
  cube_ui::add_template_control(window_, control_kind::check_box, id_delete_cookie, L"删除cookie",
                                gfx::rect::from_size(160, 50, 110, 20));
  const gfx::size screen = screen_size();
  // Centres the dialog: on a 1920 x 1080 screen x is (1920 - 300) / 2 = 810 and y is (1080 - 150)
  // / 2 = 465.
  const int x = (screen.width - width) >> 1;
  const int y = (screen.height - height) >> 1;
  try {
    skin_.skin_from_folder(window_, gfx::rect{x, y, x + width, y + height}, L"设置",
                           theme_->theme_dir() + L"\\dialog_board\\base_dlg\\");
  } catch (const orvia::orvia_err& e) {
    // A missing frame picture: the dialog opens with what could be loaded.
    XLOG_ERR(log_ins(log_def::main_log)) << L"clean-up dialog without its frame: " << e.msg();
    // The caption was to come with the skin, so it is set by hand when skinning throws.
    w.set_text(L"设置");
  }
  // Runs after both outcomes of the try block, so the dialog gets its final size even without its
  // frame.
  w.move(x, y, width, height, true);
  ok_.reset(new cube_ui::cube_text_button(L"确定", theme_->theme_dir() + L"\\dialog_board\\text_btn_small.BMP", L"确定",
                                          kTextColour, 16, 14));
  ok_->subclass_window(w.child_by_id(IDOK));
  // Replaces the place given at creation: the left edge is 300 - 89 = 211, which leaves 30 pixels
  // between the button and the right edge.
  if (window* ok = find_local_window(w.child_by_id(IDOK))) ok->move(width - 89, 92, 59, 21);
  // Both boxes start checked.
  for (int id : {id_clear_cache, id_delete_cookie}) send_message(w.child_by_id(id), BM_SETCHECK, BST_CHECKED, 0);
}

void erase_buf_dlg::on_ok(window& w) {
  const int clear_cache = static_cast<int>(send_message(w.child_by_id(id_clear_cache), BM_GETCHECK, 0, 0));
  const int delete_cookie = static_cast<int>(send_message(w.child_by_id(id_delete_cookie), BM_GETCHECK, 0, 0));
  // With nothing checked OK does nothing, and the dialog stays open for another choice.
  if (clear_cache != BST_CHECKED && delete_cookie != BST_CHECKED) return;
  orvia::kestin_env* env = orvia::kestin_env::ins();
  step cache = step::not_asked, cookies = step::not_asked;
  if (clear_cache == BST_CHECKED) cache = env->clear_cache() ? step::done : step::failed;
  if (delete_cookie == BST_CHECKED) {
    // Only the cookies depend on farm windows; the cache step above has already run by then. A
    // refusal never calls clear_cookie.
    if (farm_windows_ > 0)
      cookies = step::refused;
    else
      cookies = env->clear_cookie() ? step::done : step::failed;
  }
  const std::wstring told = report_of(cache, cookies);
  XLOG_INFO(log_ins(log_def::main_log)) << L"clean-up: cache " << word_of(cache) << L", cookies " << word_of(cookies)
                                        << L"; told " << told;
  message_box(w.handle(), told, L"提示", MB_OK);
  // Sent only after the message box has been answered. handle_message has no case for WM_CLOSE, so
  // the closing is left to the default handling.
  send_message(w.handle(), WM_CLOSE, 0, 0);
}

}  // namespace kestin
