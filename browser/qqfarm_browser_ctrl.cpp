/*
 * Links the login page's script to this process. When a document completes, doc_ is replaced, and
 * on the login page it gets named commands; a later call from the page lands in a cmd_ method,
 * which replies through doc_. Account commands look up the window's own username from tarvin_env
 * in a short-lived account_list, while farm commands pass on what farm_query returns. Capture runs
 * beside this: start_catch gives the farm rules to the process-wide seer_ctrl, and stop ends them
 * there.
 */
#include "browser/qqfarm_browser_ctrl.h"

#include <chrono>
#include <thread>

#include "browser/account_info.h"
#include "browser/farm_catch.h"
#include "browser/farm_query.h"
#include "browser/js_reply.h"
#include "browser/seer_ctrl.h"
#include "browser/tarvin_env.h"
#include "bus/encypt_win.h"
#include "platform/com/bstr.h"
#include "platform/context/xlogger.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/webctl/external_scripts.h"

namespace orvia {
namespace {

// A null pointer gives empty text, so the caller can compare without a check of its own.
std::wstring url_text(VARIANT* url) {
  std::wstring text;
  if (url) platform::variant_script_text(*url, text);
  return text;
}

}  // namespace

// The braces fill ie_folder_paths by position: cookies, cache, Flash cookies. The default
// constructor calls this while building its base, so tarvin_env must be able to name the folders
// by then.
ie_folder_paths account_ie_folders() {
  tarvin_env* env = tarvin_env::ins();
  return {env->cookies_folder(), env->ie_cache_folder(), env->flash_cookie_folder()};
}

qqfarm_browser_ctrl::qqfarm_browser_ctrl() : browser_ctrl(account_ie_folders()) {}

qqfarm_browser_ctrl::qqfarm_browser_ctrl(ie_folder_paths folders) : browser_ctrl(std::move(folders)) {}

std::wstring qqfarm_browser_ctrl::login_page_url() {
  return platform::utf8_to_wide(platform::setting("login_page_url"));
}

std::wstring qqfarm_browser_ctrl::start_url() { return login_page_url(); }

void qqfarm_browser_ctrl::start_catch() {
  seer_ctrl& seer = seer_ctrl::ins();
  // The order matters: start does nothing until start_seer has made a proxy, and set_session_proxy
  // refuses until that proxy is started. If start_seer fails, the other two calls fall through and
  // the session proxy is left alone.
  seer.start_seer(make_farm_catch());
  seer.start();
  seer.set_session_proxy();
}

void qqfarm_browser_ctrl::stop() { seer_ctrl::ins().stop(); }

void qqfarm_browser_ctrl::bind_events() {
  // Both lambdas hold a bare this, so the events must not fire once the controller is gone.
  ie_.before_navigate.connect([this](cube_ui::cube_ie* b, VARIANT* u) { on_before_navigate(b, u); });
  ie_.document_complete.connect([this](cube_ui::cube_ie* b, VARIANT* u) { on_document_complete(b, u); });
}

// The address is inserted without quotes here because script_string_literal supplies the whole
// literal. The zero timeout puts off the append until the script now running has returned.
std::wstring qqfarm_browser_ctrl::wrapper_injection_script(const std::wstring& script_url) {
  return L"(function(s,d,e){setTimeout(function(){var a=d.createElement(\"script\");a.id=\"a\";"
         L"a.charset=\"utf-8\";a.src=" +
         platform::utf8_to_wide(platform::webctl::script_string_literal(script_url)) +
         L";d.body.appendChild(a);},0);})(screen,document,encodeURIComponent);";
}

void qqfarm_browser_ctrl::on_document_complete(cube_ui::cube_ie* browser, VARIANT* url) {
  // Documents of other addresses get no commands (a link without any, so the
  // login page's names stop working there) and no script.
  doc_ = cube_ui::make_doc_cooperate(*browser);
  // The match is exact: the login address with an extra "?a=1" counts as another page and is left
  // with the empty doc_ made above.
  if (url_text(url) != start_url()) return;
  doc_->reg_cmd(L"update_account", [this](std::vector<std::wstring>* a) { cmd_update_account(a); });
  doc_->reg_cmd(L"get_account", [this](std::vector<std::wstring>* a) { cmd_get_account(a); });
  doc_->reg_cmd(L"get_farms", [this](std::vector<std::wstring>* a) { cmd_get_farms(a); });
  doc_->reg_cmd(L"get_will_ripe", [this](std::vector<std::wstring>* a) { cmd_get_will_ripe(a); });
  doc_->reg_cmd(L"get_friends", [this](std::vector<std::wstring>* a) { cmd_get_friends(a); });
  // The commands are registered before the script goes in, so the wrapper can call them as soon as
  // it runs. The pause blocks the GUI thread for 200 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::wstring wrapper = platform::utf8_to_wide(platform::setting("wrapper_script_url"));
  doc_->exec_script(wrapper_injection_script(wrapper), L"javascript");
}

// Asks the control where it is now, since the document may have moved on after the commands were
// registered. Without a control the answer is false.
bool qqfarm_browser_ctrl::on_login_page() const {
  const platform::webctl::web_view* view = ie_.control();
  return view && view->location_url() == login_page_url();
}

void qqfarm_browser_ctrl::cmd_get_farms(std::vector<std::wstring>* args) {
  if (args->empty()) return reply_js(doc_, {L"get_farms", L"false"});
  reply_js(doc_, {L"get_farms", L"true", farm_query::ins().query_farmlands((*args)[0])});
}

void qqfarm_browser_ctrl::cmd_get_friends(std::vector<std::wstring>*) {
  reply_js(doc_, {L"get_friends", L"true", farm_query::ins().query_friends()});
}

void qqfarm_browser_ctrl::cmd_get_account(std::vector<std::wstring>*) {
  // The password leaves in clear, so only to the login page this window
  // opened, and only the window's own account.
  if (!on_login_page()) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"refused: the document is no longer the login page";
    return reply_js(doc_, {L"get_account", L"false", L""});
  }
  const std::wstring qq = tarvin_env::ins()->account()->username;
  account_info::sptr entry;
  {
    // The list lives only inside this block; the shared entry outlives it.
    account_list list;
    entry = list.find(qq);
  }
  // A miss is told by an entry whose qq differs from the one asked for, not by a null pointer, so
  // find has to return an entry in either case.
  if (qq.empty() || entry->qq != qq) return reply_js(doc_, {L"get_account", L"false", L""});
  encypt_win cipher;
  // From here the entry holds the password in clear so that to_json carries it. It must not be
  // saved in this state.
  entry->pwd = cipher.decode(entry->pwd);
  reply_js(doc_, {L"get_account", L"true", entry->to_json()});
}

void qqfarm_browser_ctrl::cmd_update_account(std::vector<std::wstring>* args) {
  if (args->size() < 2) return reply_js(doc_, {L"update_account", L"false"});
  const std::wstring& qq = (*args)[0];
  // The empty test is needed because an empty argument would equal an empty username.
  if (qq.empty() || qq != tarvin_env::ins()->account()->username) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"refused: not this window's account";
    return reply_js(doc_, {L"update_account", L"false"});
  }
  account_info::sptr entry;
  {
    account_list list;
    entry = list.find(qq);
  }
  if (entry->qq != qq) return reply_js(doc_, {L"update_account", L"false"});
  encypt_win cipher;
  // Encoded before save, as the counterpart of the decode in cmd_get_account. The page is told
  // "true" only if save succeeds.
  entry->pwd = cipher.encode((*args)[1]);
  reply_js(doc_, {L"update_account", entry->save() ? L"true" : L"false"});
}

void qqfarm_browser_ctrl::cmd_get_will_ripe(std::vector<std::wstring>* args) {
  if (args->size() < 2) return reply_js(doc_, {L"get_will_ripe", L"false"});
  // The second argument selects the data; the first goes only into the log line, yet both must be
  // present.
  const std::wstring data = farm_query::ins().query_will_ripe((*args)[1]);
  XLOG_DBG(::log_ins(log_def::main_log)) << (*args)[0] << L"即将成熟:" << data;
  reply_js(doc_, {L"get_will_ripe", L"true", data});
}

}  // namespace orvia
