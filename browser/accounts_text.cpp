// The JSON forms of the managed accounts: one account object, and the
// accounts file (an array of them, or nothing at all for no account).
#include "browser/account_info.h"
#include "browser/json_utls.h"
#include "common/str_utls.h"

namespace orvia {

// The kind check comes first because jsoncpp's const operator[] accepts just objects and null. A
// missing member reads as null and goes through the same conversion, so an object that lacks a
// field still overwrites it.
bool account_info::from_value(const Json::Value& object) {
  if (!object.isObject()) return false;
  qq = json_to_wstring(object["qq"], kCodePageUtf8);
  pwd = json_to_wstring(object["pwd"], kCodePageUtf8);
  name = json_to_wstring(object["name"], kCodePageUtf8);
  headpic = json_to_wstring(object["headpic"], kCodePageUtf8);
  uid = json_to_int64(object["uid"]);
  lasttime = json_to_int(object["lasttime"]);
  return true;
}

bool account_info::from_json(const std::wstring& text) {
  Json::Value root;
  if (!parse_json_text(wstring_to_multibyte(text, kCodePageUtf8), root)) return false;
  return from_value(root);
}

Json::Value account_info::to_value() const {
  Json::Value object(Json::objectValue);
  object["qq"] = wstring_to_multibyte(qq, kCodePageUtf8);
  object["pwd"] = wstring_to_multibyte(pwd, kCodePageUtf8);
  object["name"] = wstring_to_multibyte(name, kCodePageUtf8);
  object["headpic"] = wstring_to_multibyte(headpic, kCodePageUtf8);
  // Where std::int64_t and Json::Int64 are different built-in types, the uncast value would make
  // the constructor call ambiguous.
  object["uid"] = Json::Value(static_cast<Json::Int64>(uid));
  object["lasttime"] = Json::Value(lasttime);
  return object;
}

std::wstring account_info::to_json() const { return multibyte_to_wstring(styled_json_text(to_value()), kCodePageUtf8); }

bool read_accounts_text(const std::string& text, std::vector<account_info::sptr>& out) {
  if (text.empty()) return true;
  Json::Value root;
  if (!parse_json_text(text, root) || !root.isArray()) return false;
  // Entries gather here first, so a bad one leaves the caller's vector untouched: with two objects
  // followed by a number, the two are dropped and the answer is false.
  std::vector<account_info::sptr> read;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    account_info::sptr entry(new account_info);
    if (!entry->from_value(root[i])) return false;
    read.push_back(entry);
  }
  out.insert(out.end(), read.begin(), read.end());
  return true;
}

std::string accounts_text(const std::vector<account_info::sptr>& list) {
  // No entry gives the empty text, not "[]"; read_accounts_text takes it back as an empty list.
  if (list.empty()) return std::string();
  Json::Value root(Json::arrayValue);
  for (const auto& entry : list) root.append(entry->to_value());
  return styled_json_text(root);
}

}  // namespace orvia
