// Readers of the farm game's JSON replies, turning them into farm store rows
// (farm_store.h). Texts are narrow UTF-8; every reader goes through
// parse_json_text, so no text makes one throw from jsoncpp. Lists are
// appended to (parse_harvest_reply empties its list first). Owner ids and
// QQ numbers are 64-bit; times are seconds since 1970, 64-bit.
//
// Reply shapes (other members are ignored):
//   friend list   [{"uId", "uin", "userName", "yellowlevel", "yellowstatus",
//                   "money", "headPic", "exp", "pf"}, ...]
//   farm index    {"user": {"uId", "uinLogin"}, "farmlandStatus": [{"a" crop,
//                   "b" status, "f" weed, "g" pest, "h" water, "q" plant
//                   time, "k" output, "l" min_num, "m" leavings, "i" health,
//                   "j" harvest_times}, ...]}
//   harvest       one result or an array of them: {"code", "farmlandIndex",
//                   "status": {"cId", "harvestTimes", "cropStatus"}}
//   planting      {"code", "cId", "farmlandIndex"}
//
// Ripe times and harvest counts come from the crop table (seed_table::ins).
// Thread-safety: run on the capture's rules thread; no state of their own.
#pragma once

#include <boost/shared_ptr.hpp>
#include <json/value.h>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/farm_store.h"
#include "http/request.h"
#include "http/response.h"

namespace orvia {

// One friend_info per element of the friend-list array, with `platform`.
// False when the text is not JSON; true otherwise (no rows when the root is
// not an array).
bool parse_friend_list(const std::string& text, friend_info::sptr_vector_t& rows, int platform);
// The same over the tree of a text already parsed (parse_json_text).
void read_friend_list(const Json::Value& root, friend_info::sptr_vector_t& rows, int platform);
// The same rows as parse_friend_list, read straight from the text in one
// pass without building a tree (several times as quick), when the text is
// a plain array: one array and nothing after it but white space; outside
// its texts only the bytes of true, false, null, brackets, commas, colons,
// space, tab, line ends, and whole numbers of at most 15 digits (no point,
// '+' or exponent: every number is then exact in both readers); in its
// texts no \u escape of a surrogate (the readers pair those differently).
// There the two readers take and reject the same texts and read the same
// values. False, `rows` untouched, when the text is no plain array or the
// reader rejects it: the caller then reads it with jsoncpp.
bool parse_plain_friend_list(const std::string& text, friend_info::sptr_vector_t& rows, int platform);

// One farmland_info per plot of "farmlandStatus", indexed from 0. When both
// `owner_id` and `owner_number` are 0 they are taken from "user" "uId" and
// "user" "uinLogin" and handed back. False when the text is not JSON or
// lacks "farmlandStatus".
bool parse_farmland_status(const std::string& text, std::int64_t& owner_id, std::int64_t& owner_number,
                           farmland_info::sptr_vector_t& rows);

// Empties `rows`, then adds a row for each harvest result whose code is at
// least 1 and whose "harvestTimes" equals the crop's harvests in the crop
// table (the plot is then empty: plant and ripe time 0). False when the
// text is not JSON.
bool parse_harvest_reply(const std::string& text, std::int64_t owner_id, std::int64_t owner_number,
                         farmland_info::sptr_vector_t& rows);
// One harvest result; true when it made a row.
bool parse_harvest_result(const Json::Value& result, std::int64_t owner_id, std::int64_t owner_number,
                          farmland_info::sptr_vector_t& rows);

// Fills `row` from a planting reply (owner from the request's "ownerId"
// and "uinY", planted now): true. False, `row` untouched, when the reply is
// not JSON or its code is below 1.
bool parse_farmland_action(const boost::shared_ptr<http::request>& requ,
                           const boost::shared_ptr<http::response>& resp, farmland_info& row);

// The plot's ripe time: plant time + the crop's growing hours, or 0 when
// nothing is planted; a sum beyond the 64-bit range is held at its limit.
std::int64_t ripe_time_of(int crop_id, std::int64_t plant_time);

}  // namespace orvia
