// The four farm rules and the classification of request targets. The game
// hosts are settings: "qzone_game_host" (friend list, farm index and plot
// actions on qzone), "xiaoyou_game_host" (friend list and farm index on
// xiaoyou) and "qzone_farm_host" (the notice CGI that carries the farm
// key). All tests are case-sensitive substring tests.
//
//   rule                   match                                     handle
//   farmkey_rule           POST, target holds qzone_farm_host +     the request body replaces
//                          "/cgi-bin/cgi_farm_getnotice?mod=user     "farmkey.data" (0600) of
//                          &act=getNotice"                           the account folder
//   friendlist_rule        classify_url kind 0                       friend_info rows
//   farmland_rule          classify_url kind 1                       farmland_info rows
//   farmland_actions_rule  POST, Host holds qzone_game_host,        "harvest", "planting":
//                          target holds "mod=farmlandstatus&act="   farmland_info rows
//
// The rows of one reply are saved in one store transaction (save_all).
// Thread-safety: as catch_rule.
#pragma once

#include <boost/function.hpp>
#include <map>
#include <string>

#include "browser/catch_rule.h"

namespace orvia {

// The class of a request target.
struct url_info : smart_def<url_info> {
  std::string pattern;  // the pattern that matched; "" for none
  int platform = 2;     // 1 qzone, 0 xiaoyou, 2 none
  int kind = 2;         // 0 friend list, 1 farm index, 2 none
};

// The first of these patterns contained in `target` (order 1 to 4), or an
// empty url_info:
//   1  qzone_game_host + "/cgi-bin/cgi_farm_getFriendList?mod=friend"    platform 1, kind 0
//   2  qzone_game_host + "/cgi-bin/cgi_farm_index?mod=user&act=run"      platform 1, kind 1
//   3  xiaoyou_game_host + "/cgi-bin/cgi_farm_index?mod=user&act=run"    platform 0, kind 1
//   4  xiaoyou_game_host + "/cgi-bin/cgi_farm_getFriendList?mod=friend"  platform 0, kind 0
url_info::sptr classify_url(std::string target);

class farmkey_rule : public catch_rule {
 public:
  bool match(boost::shared_ptr<http::request> requ) override;
  // A file that cannot be written is logged (data log, error) and left.
  void handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;
};

class friendlist_rule : public catch_rule {
 public:
  bool match(boost::shared_ptr<http::request> requ) override;
  void handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;
};

class farmland_rule : public catch_rule {
 public:
  bool match(boost::shared_ptr<http::request> requ) override;
  void handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;
};

class farmland_actions_rule : public catch_rule {
 public:
  typedef boost::function<void(boost::shared_ptr<http::request>, boost::shared_ptr<http::response>)> action_handler;

  farmland_actions_rule();
  farmland_actions_rule(const farmland_actions_rule&) = delete;
  farmland_actions_rule& operator=(const farmland_actions_rule&) = delete;

  bool match(boost::shared_ptr<http::request> requ) override;
  // Runs the handler of the target's action name; an unknown or empty
  // name does nothing.
  void handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;

  // The plots emptied by their last harvest.
  void on_harvest(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp);
  // The plot just planted.
  void on_planting(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp);

 private:
  std::map<std::wstring, action_handler> actions_;  // "harvest", "planting"
};

}  // namespace orvia
