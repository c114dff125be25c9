#include "browser/main_browser_ctrl.h"

#include <cctype>
#include <cstdio>

#include "browser/account_info.h"
#include "browser/child_messages.h"
#include "browser/js_reply.h"
#include "browser/launcher_link.h"
#include "browser/tarvin_env.h"
#include "bus/encypt_win.h"
#include "platform/com/variant.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {

std::wstring file_url(const std::string& path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return platform::utf8_to_wide(url);
}

std::wstring main_browser_ctrl::start_url() {
  return file_url(platform::native_path(tarvin_env::ins()->views_folder() + L"/qq_account/index.html"));
}

void main_browser_ctrl::bind_events() {
  ie_.before_navigate.connect([this](cube_ui::cube_ie* b, VARIANT* u) { on_before_navigate(b, u); });
  ie_.document_complete.connect([this](cube_ui::cube_ie* b, VARIANT* u) { on_document_complete(b, u); });
}

void main_browser_ctrl::on_document_complete(cube_ui::cube_ie* browser, VARIANT* url) {
  // The commands change the accounts file and open tabs: only the local
  // start page gets them. Any other document gets a link without commands,
  // so the names of an earlier document stop working there.
  std::wstring address;
  if (url) platform::variant_script_text(*url, address);
  doc_ = cube_ui::make_doc_cooperate(*browser);
  if (address != start_url()) return;
  doc_->reg_cmd(L"list_accounts", [this](std::vector<std::wstring>* a) { cmd_list_accounts(a); });
  doc_->reg_cmd(L"del_account", [this](std::vector<std::wstring>* a) { cmd_del_account(a); });
  doc_->reg_cmd(L"add_account", [this](std::vector<std::wstring>* a) { cmd_add_account(a); });
  doc_->reg_cmd(L"open_account", [this](std::vector<std::wstring>* a) { cmd_open_account(a); });
}

void main_browser_ctrl::cmd_list_accounts(std::vector<std::wstring>*) {
  std::wstring text;
  {
    account_list list;
    text = list.to_json_array();
  }
  if (text.size() < 3) text += L"[]";
  reply_js(doc_, {L"list_accounts", L"true", text});
}

void main_browser_ctrl::cmd_del_account(std::vector<std::wstring>* args) {
  if (args->empty()) return reply_js(doc_, {L"del_account", L"false"});
  bool saved;
  {
    account_list list;
    saved = list.remove((*args)[0]);
  }
  reply_js(doc_, {L"del_account", saved ? L"true" : L"false", (*args)[0]});
}

void main_browser_ctrl::cmd_add_account(std::vector<std::wstring>* args) {
  if (args->empty()) return reply_js(doc_, {L"add_account", L"false"});
  account_info account;
  if (!account.from_json((*args)[0]) || account.qq.empty()) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"add_account: the text is no account object";
    return reply_js(doc_, {L"add_account", L"false", (*args)[0]});
  }
  encypt_win cipher;
  account.pwd = cipher.encode(account.pwd);
  reply_js(doc_, {L"add_account", account.save() ? L"true" : L"false", (*args)[0]});
}

bool main_browser_ctrl::valid_qq(const std::wstring& qq) {
  if (qq.empty() || qq.size() > 20) return false;
  for (wchar_t c : qq)
    if (c < L'0' || c > L'9') return false;
  return true;
}

game_account main_browser_ctrl::open_request_account(const std::wstring& qq, const std::wstring& nickname) {
  game_account account;
  account.isp = L"Tencent";
  account.game = L"qqfarm";
  account.service = L"qzone";
  account.username = qq;
  account.nickname = nickname;
  account.password.clear();  // never on a command line
  return account;
}

void main_browser_ctrl::cmd_open_account(std::vector<std::wstring>* args) {
  if (args->empty() || !valid_qq((*args)[0])) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"open_account: no valid qq";
    return reply_js(doc_, {L"open_account", L"false"});
  }
  std::wstring nickname;
  {
    account_list list;
    nickname = list.find((*args)[0])->name;
  }
  const game_account account = open_request_account((*args)[0], nickname);
  launcher_link::ins().send_text(child_messages::open_item_prefix + platform::utf8_to_wide(account.to_string()));
  reply_js(doc_, {L"open_account", L"true"});
}

}  // namespace orvia
