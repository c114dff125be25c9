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

// What a command found of the accounts file's damage: the kept file's path,
// "" when it was whole. Replies go to the page only after the list is gone:
// its lock must not be held while the page runs (a reply may let the next
// command in, which takes the lock again).
std::wstring main_browser_ctrl::damage_of(const account_list& list) {
  if (!list.damaged()) return std::wstring();
  return platform::utf8_to_wide(platform::native_path(list.kept_as().empty() ? list.path() : list.kept_as()));
}

void main_browser_ctrl::tell_damage(const std::wstring& kept) {
  if (!kept.empty()) reply_js(doc_, {L"accounts_damaged", L"true", kept});
}

void main_browser_ctrl::answer_change(const wchar_t* command, bool saved, const std::wstring& data,
                                      const std::wstring& damage) {
  if (saved) {
    reply_js(doc_, {command, L"true", data});
  } else {
    reply_js(doc_, {command, L"false", L"not_saved"});
  }
  tell_damage(damage);
}

void main_browser_ctrl::cmd_list_accounts(std::vector<std::wstring>*) {
  std::wstring text, damage;
  {
    account_list list;
    text = list.to_json_array();
    damage = damage_of(list);
  }
  if (text.size() < 3) text += L"[]";
  reply_js(doc_, {L"list_accounts", L"true", text});
  tell_damage(damage);
}

void main_browser_ctrl::cmd_del_account(std::vector<std::wstring>* args) {
  if (args->empty()) return reply_js(doc_, {L"del_account", L"false", L"arguments"});
  bool saved;
  std::wstring damage;
  {
    account_list list;
    saved = list.remove((*args)[0]);
    damage = damage_of(list);
  }
  answer_change(L"del_account", saved, (*args)[0], damage);
}

void main_browser_ctrl::cmd_add_account(std::vector<std::wstring>* args) {
  if (args->empty()) return reply_js(doc_, {L"add_account", L"false", L"arguments"});
  account_info::sptr account(new account_info);
  if (!account->from_json((*args)[0])) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"add_account: the text is no account object";
    return reply_js(doc_, {L"add_account", L"false", L"not_account"});
  }
  // An account that could never be opened is not stored.
  if (!valid_qq(account->qq)) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"add_account: the qq is not 1 to 20 digits";
    return reply_js(doc_, {L"add_account", L"false", L"qq"});
  }
  encypt_win cipher;
  account->pwd = cipher.encode(account->pwd);
  bool saved;
  std::wstring damage;
  {
    account_list list;
    saved = list.upsert(account);
    damage = damage_of(list);
  }
  answer_change(L"add_account", saved, (*args)[0], damage);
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
  if (args->empty()) return reply_js(doc_, {L"open_account", L"false", L"arguments"});
  if (!valid_qq((*args)[0])) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"open_account: no valid qq";
    return reply_js(doc_, {L"open_account", L"false", L"qq"});
  }
  std::wstring nickname, damage;
  {
    account_list list;
    nickname = list.find((*args)[0])->name;
    damage = damage_of(list);
  }
  if (!damage.empty()) {
    // Its accounts are unknown now: nothing to open.
    reply_js(doc_, {L"open_account", L"false", L"damaged"});
    return tell_damage(damage);
  }
  const game_account account = open_request_account((*args)[0], nickname);
  launcher_link::ins().send_text(child_messages::open_item_prefix + platform::utf8_to_wide(account.to_string()));
  reply_js(doc_, {L"open_account", L"true"});
}

}  // namespace orvia
