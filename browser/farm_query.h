// The farm page's three queries over the farm store, each answered as JSON
// text (jsoncpp's StyledWriter: members sorted by name, a line end at the
// end) converted to wide text. Each runs with its reading of all rows under
// the store mutex (farm_store.h).
//
// Thread-safety: no state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/farm_store.h"

namespace orvia {

class farm_query {
 public:
  // The one object the farm page commands reach.
  static farm_query& ins();

  // The plots of the owner `qq`: an array of {"cropid", "farmlandindex",
  // "plant_time", "ripe_time"} in the store's order; [] when none.
  std::wstring query_farmlands(const std::wstring& qq);

  // Every friend: {"qzone": [...], "xiaoyou": [...]}, element i of a
  // platform's array being the i-th row of the whole result (so each array
  // holds null where the other platform's rows are). Elements: "exp",
  // "headPic", "money", "pf", "uId", "uin", "userName" (the stored base64),
  // "yellowlevel", "yellowstatus". The JSON null without friends.
  std::wstring query_friends();

  // The plots of friends of `platform` ("xiaoyou": 0, any other text: 1)
  // that are planted and ripen after `now_s` (default: the current time),
  // grouped by friend, crop and 100-second bucket of ripe_time, soonest
  // first, at most 20: {"data": [{"amount", "cropid", "plant_time", "qq",
  // "ripe_time", "uid"}...], "platform": `platform`}. A group reports the
  // row that ripens first (the earliest stored on a tie); groups that ripen
  // together come in uid, then crop order.
  std::wstring query_will_ripe(const std::wstring& platform);
  std::wstring query_will_ripe(const std::wstring& platform, std::int64_t now_s);

  // The row readers: one record per row of the bound query `rows`.
  static farmland_info::sptr_vector_t read_farmland_rows(CppSQLite3Query rows);
  static friend_info::sptr_vector_t read_friend_rows(CppSQLite3Query rows);
  static will_ripe_info::sptr_vector_t read_will_ripe_rows(CppSQLite3Query rows);

  // The will-ripe SQL with its two parameters (?1 now, ?2 platform), for
  // whoever runs the same query elsewhere.
  static const char* will_ripe_sql();
};

}  // namespace orvia
