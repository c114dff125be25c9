/*
 * Turns captured game exchanges into stored data: a rule's match tests the request, and its handle
 * reads the exchange and writes the result. Friend lists, farm indexes, harvests and plantings go
 * through the parsers of game_parsers.h into the farm store, while the farm key request body goes
 * into a file of the account folder. The friend list and farm index rules both rely on
 * classify_url, which friendlist_rule::handle asks again for the platform. A reply its parser
 * rejects leaves the store unchanged.
 */
#include "browser/farm_rules.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <exception>

#include "browser/farm_store.h"
#include "browser/game_parsers.h"
#include "browser/game_text.h"
#include "browser/json_utls.h"
#include "browser/tarvin_env.h"
#include "common/str_utls.h"
#include "platform/atomic_file.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace orvia {
namespace {

const char kFriendListPath[] = "/cgi-bin/cgi_farm_getFriendList?mod=friend";
const char kFarmIndexPath[] = "/cgi-bin/cgi_farm_index?mod=user&act=run";
const char kNoticePath[] = "/cgi-bin/cgi_farm_getnotice?mod=user&act=getNotice";
const char kActionMark[] = "mod=farmlandstatus&act=";

bool contains(const std::string& text, const std::string& part) { return boost::algorithm::contains(text, part); }

}  // namespace

// The hosts are looked up on each call. The query part of a pattern must appear exactly as
// written, so a target with act=run before mod=user is not recognised, while further parameters
// after the pattern do no harm. The result is never a null pointer, so callers read kind without a
// check.
url_info::sptr classify_url(std::string target) {
  const std::string qzone = platform::setting("qzone_game_host");
  const std::string xiaoyou = platform::setting("xiaoyou_game_host");
  struct candidate {
    std::string pattern;
    int platform;
    int kind;
  };
  const candidate candidates[] = {
      {qzone + kFriendListPath, 1, 0},
      {qzone + kFarmIndexPath, 1, 1},
      {xiaoyou + kFarmIndexPath, 0, 1},
      {xiaoyou + kFriendListPath, 0, 0},
  };
  auto info = boost::make_shared<url_info>();
  // The first hit wins. Should both settings name the same host, its friend list is reported as
  // platform 1, since the qzone entry comes before the xiaoyou one.
  for (const candidate& one : candidates) {
    if (!contains(target, one.pattern)) continue;
    info->pattern = one.pattern;
    info->platform = one.platform;
    info->kind = one.kind;
    break;
  }
  return info;
}

bool farmkey_rule::match(boost::shared_ptr<http::request> requ) {
  return requ->method == "POST" && contains(requ->uri, platform::setting("qzone_farm_host") + kNoticePath);
}

void farmkey_rule::handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response>) {
  // The body carries the player's farm key: the file is the user's alone,
  // and no line ever shows its content.
  try {
    // The path lookup is inside the try as well, so a std::exception from it is logged like a
    // failed write and does not reach the caller.
    const std::wstring path = tarvin_env::ins()->account_file(L"farmkey.data");
    platform::replace_file(platform::native_path(path), body_text(requ->body), platform::file_access::user_only);
  } catch (const std::exception& e) {
    XLOG_ERR(log_ins(log_def::data_log)) << "farmkey.data not written: " << e.what();
  }
}

bool friendlist_rule::match(boost::shared_ptr<http::request> requ) { return classify_url(requ->uri)->kind == 0; }

void friendlist_rule::handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) {
  // The designed detour through the ANSI code page, which is UTF-8 here:
  // bytes that are no UTF-8 become U+FFFD, a zero byte ends the text. One
  // pass over the bytes gives what the trip through wide text gives.
  const std::string body = body_text(resp->body);
  std::string text;
  // The view ends at the first zero byte, so the bytes "ab", 0, "cd" give "ab". It points into
  // body, which must therefore stay a named local.
  platform::append_valid_utf8(text, std::string_view(body.c_str()));
  const int list_platform = classify_url(requ->uri)->platform;
  friend_info::sptr_vector_t rows;
  // A whole reply is read once; only a damaged one is mended and read again.
  // A plain array, the game's usual reply, goes through the quicker reader;
  // anything else through jsoncpp, which takes it as it always has.
  if (!parse_plain_friend_list(text, rows, list_platform)) {
    Json::Value whole;
    if (parse_json_text(text, whole)) {
      read_friend_list(whole, rows, list_platform);
    } else {
      // The repair changes text in place, so it has to come after both readers have had the reply
      // as it arrived. If the mended text fails too, nothing is saved.
      repair_json_array(text);
      if (!parse_friend_list(text, rows, list_platform)) return;
    }
  }
  // An empty list returns before a transaction is begun. A CppSQLite3Exception is not caught here
  // and passes to the caller.
  save_all(rows);
}

bool farmland_rule::match(boost::shared_ptr<http::request> requ) { return classify_url(requ->uri)->kind == 1; }

void farmland_rule::handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) {
  std::int64_t owner_id = query_param_int64(requ, "ownerId");
  std::int64_t owner_number = query_param_int64(requ, "uinX");
  farmland_info::sptr_vector_t rows;
  if (parse_farmland_status(body_text(resp->body), owner_id, owner_number, rows)) save_all(rows);
}

farmland_actions_rule::farmland_actions_rule() {
  using namespace boost::placeholders;
  // The handlers keep the bare this pointer. A copied rule would hold handlers that call the
  // original object, which is why copying is deleted.
  actions_[L"harvest"] = boost::bind(&farmland_actions_rule::on_harvest, this, _1, _2);
  actions_[L"planting"] = boost::bind(&farmland_actions_rule::on_planting, this, _1, _2);
}

bool farmland_actions_rule::match(boost::shared_ptr<http::request> requ) {
  // The host is taken from the Host header and not from the target, unlike in the other rules, so
  // a target without a host can match.
  return requ->method == "POST" && contains(requ->get_header("HOST"), platform::setting("qzone_game_host")) &&
         contains(requ->uri, kActionMark);
}

void farmland_actions_rule::handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) {
  // kActionMark contains no regex special characters and can serve as the pattern's start
  // unescaped. From "mod=farmlandstatus&act=harvest&x=1" the group yields "harvest", since & ends
  // the name.
  const std::string action = regex_first_group(requ->uri, std::string(kActionMark) + "([a-zA-Z0-9_]+)");
  const auto found = actions_.find(multibyte_to_wstring(action, kCodePageUtf8));
  // A lookup with find adds no entry for an unknown name; operator[] would add an empty handler,
  // and calling that throws.
  if (found != actions_.end()) found->second(requ, resp);
}

void farmland_actions_rule::on_harvest(boost::shared_ptr<http::request> requ,
                                       boost::shared_ptr<http::response> resp) {
  const std::int64_t owner_id = query_param_int64(requ, "ownerId");
  // The harvest request is read for "uinY", where the farm index request is read for "uinX"; the
  // two are not interchangeable.
  const std::int64_t owner_number = query_param_int64(requ, "uinY");
  farmland_info::sptr_vector_t rows;
  if (parse_harvest_reply(body_text(resp->body), owner_id, owner_number, rows)) save_all(rows);
}

void farmland_actions_rule::on_planting(boost::shared_ptr<http::request> requ,
                                        boost::shared_ptr<http::response> resp) {
  farmland_info row;
  // save() takes the store mutex itself, and std::mutex is not recursive, so this must not run
  // with the mutex already held.
  if (parse_farmland_action(requ, resp, row)) row.save();
}

}  // namespace orvia
