// The managed game accounts of the logged-in user: the file
// "qqfarm_accounts.json" in the user's assistant configuration folder,
// shared by every browser process of that user. Format in
// doc/farm_browser.md ("Accounts file").
//
// Every operation loads the file afresh, changes its copy and writes the
// whole file back (replaced whole, mode 0600, since it holds enciphered
// passwords). An account_list holds the file's cross-process lock from its
// load to its end, so the read-change-write cycles of several processes
// never interleave: keep one account_list at a time on a thread, and only
// for one operation.
//
// Thread-safety: account_info is a plain value; an account_list belongs to
// one thread.
#pragma once

#include <json/value.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/data_def_base.h"
#include "common/conf_file.h"
#include "common/type_defs.h"

namespace orvia {

// The file name inside the configuration folder (tarvin_env::conf_file).
inline constexpr wchar_t kAccountsFileName[] = L"qqfarm_accounts.json";

class account_info : public data_def_base, public conf_utls<account_info> {
 public:
  std::int64_t uid = 0;  // the game's user id
  std::wstring qq;       // the QQ number as text: the key of the list
  std::wstring pwd;      // the password in the cipher's base64 form, never clear
  std::wstring name;     // display name as the account manager page gives it
  std::wstring headpic;  // head picture address
  int lasttime = 0;      // time stamp the page sets

  // Fills the record from the JSON text of one account object; text that
  // is not JSON, or not an object, leaves the record unchanged (false).
  bool from_json(const std::wstring& text);
  // The same from a parsed value: false, record unchanged, unless an object.
  // Members of the other kind are coerced (json_utls.h).
  bool from_value(const Json::Value& object);
  // The record's JSON object ("headpic", "lasttime", "name", "pwd", "qq",
  // "uid") as jsoncpp's StyledWriter writes it.
  std::wstring to_json() const;
  Json::Value to_value() const;

  // Puts a copy of the record into the accounts file (insert, or replace
  // the first entry of the same qq). False when the file was damaged (it is
  // moved aside, see account_list) or cannot be written.
  bool save() override;
};

// Reads the text of an accounts file into `out` (appended, file order).
// True for the empty text and for an array of objects (each coerced as
// from_value); false, `out` unchanged, for anything else: not JSON, not an
// array, an element that is not an object.
bool read_accounts_text(const std::string& text, std::vector<account_info::sptr>& out);
// The accounts file's text for `list`: "" for no entry, else the array of
// the entries' objects as StyledWriter writes it (UTF-8).
std::string accounts_text(const std::vector<account_info::sptr>& list);

class account_list {
 public:
  // Locks and loads the accounts file of the environment
  // (tarvin_env::conf_file(kAccountsFileName); the environment must be
  // started).
  account_list();
  // Locks and loads the accounts file `path`.
  explicit account_list(const std::wstring& path);
  account_list(const account_list&) = delete;
  account_list& operator=(const account_list&) = delete;

  // (Re)loads the file. A missing or empty file is an empty list. A file
  // that holds anything else than an accounts array is damaged: it is
  // renamed "<name>.damaged.<seconds since 1970>" beside itself, an error
  // line says so, the list is empty and every later change answers false
  // without writing, so no account of it is overwritten. False when damaged.
  bool load();
  bool damaged() const { return damaged_; }
  // Where the damaged file was kept ("" when it could not be moved aside,
  // or the file was not damaged).
  const std::wstring& kept_as() const { return kept_as_; }

  // A new record: a copy of the last entry whose qq equals `qq` exactly,
  // or an empty record.
  account_info::sptr find(const std::wstring& qq) const;
  // Replaces pwd, uid, name, headpic and lasttime of the first entry of the
  // record's qq (it keeps its place), or appends the record; then saves.
  // The list keeps `record`'s pointer when it is appended.
  bool upsert(const account_info::sptr& record);
  // Removes the first entry of the record's qq (if any), then saves.
  bool erase(const account_info& record);
  // erase of a record that holds only `qq`.
  bool remove(const std::wstring& qq);

  // The file's content for the list: "" when empty, else the array as
  // StyledWriter writes it.
  std::wstring to_json_array() const;
  // Replaces the file with to_json_array (0600). False when damaged or when
  // the file cannot be written (an error line names it).
  bool save();

  const std::vector<account_info::sptr>& entries() const { return list_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  conf_file_lock lock_;  // the file's cross-process lock, held for the list's life
  std::vector<account_info::sptr> list_;
  bool damaged_ = false;
  std::wstring kept_as_;
};

}  // namespace orvia
