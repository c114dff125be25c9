/*
 * Brings a page's web control up and down: create prepares the folders and the capture, builds the
 * host and navigates, while close destroys the host before stopping the capture, and derived
 * controllers supply the page's own steps through virtual methods.
 */
#include "browser/browser_ctrl.h"

#include "browser/hook/reg_hook.h"
#include "platform/context/xlogger.h"

namespace orvia {

void browser_ctrl::start() {
  set_ie_folders();
  start_catch();
}

void browser_ctrl::set_ie_folders() {
  set_cookies_folder(folders_.cookies);
  set_cache_folder(folders_.cache);
  set_appdata_folder(folders_.appdata);
  install_reg_hook();
}

bool browser_ctrl::create(platform::ui::hwnd parent, const platform::gfx::rect& bounds) {
  start();
  const std::wstring first = start_url();
  if (!ie_.create(parent, bounds, first)) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"the host window holds no web control: " << first;
    return false;
  }
  ie_.put_silent(true);
  const std::wstring url = start_url();
  // Bound before navigating, so that events of the first page already reach the handlers.
  bind_events();
  ie_.navigate2(url);
  return true;
}

int browser_ctrl::close() {
  if (ie_.is_window()) ie_.destroy_window();
  stop();
  return 1;
}

int browser_ctrl::navigate_url(const std::wstring& url) {
  ie_.navigate2(url);
  return 1;
}

}  // namespace orvia
