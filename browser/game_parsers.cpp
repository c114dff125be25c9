#include "browser/game_parsers.h"

#include <boost/make_shared.hpp>
#include <limits>

#include "browser/game_text.h"
#include "browser/json_utls.h"
#include "browser/seed_table.h"
#include "bus/json/json_parse.h"
#include "common/str_utls.h"

namespace orvia {
namespace {

// jsoncpp's array test of the old reader: an array or null.
bool passes_array_test(const Json::Value& value) { return value.isArray() || value.isNull(); }

int int_member(const Json::Value& value, const char* key) { return json_to_int(json_member(value, key)); }
std::int64_t int64_member(const Json::Value& value, const char* key) {
  return json_to_int64(json_member(value, key));
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_surrogate_second_digit(char c) {
  return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `text` is a plain array (parse_plain_friend_list): one pass,
// stepping over the texts' contents.
bool is_plain_array(const std::string& text) {
  constexpr int kMostDigits = 15;  // below 2^53: exact as a double too
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end && is_json_space(*at)) ++at;
  if (at == end || *at != '[') return false;
  int depth = 0;
  int digits = 0;
  for (; at != end; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      if (++digits > kMostDigits) return false;
      continue;
    }
    digits = 0;
    switch (c) {
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (--depth == 0) {
          for (++at; at != end; ++at) {
            if (!is_json_space(*at)) return false;
          }
          return true;
        }
        break;
      case '"':
        for (++at; at != end && *at != '"'; ++at) {
          if (*at != '\\') continue;
          if (++at == end) return false;
          // \uD800 to \uDFFF: a surrogate.
          if (*at == 'u' && end - at > 2 && (at[1] == 'd' || at[1] == 'D') && is_surrogate_second_digit(at[2])) {
            return false;
          }
        }
        if (at == end) return false;
        break;
      case ',':
      case ':':
      case '-':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      case 'e':
        // An exponent, right after a digit, is no part of true or false.
        if (at[-1] >= '0' && at[-1] <= '9') return false;
        break;
      case 't':
      case 'r':
      case 'u':
      case 'f':
      case 'a':
      case 'l':
      case 's':
      case 'n':
        break;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

std::int64_t ripe_time_of(int crop_id, std::int64_t plant_time) {
  if (plant_time == 0) return 0;
  // A reply may claim any plant time; the sum is held at the 64-bit limits.
  const std::int64_t growing = static_cast<std::int64_t>(seed_table::ins().grow_hours(crop_id)) * 3600;
  std::int64_t ripe = 0;
  if (__builtin_add_overflow(plant_time, growing, &ripe)) {
    return growing > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return ripe;
}

bool parse_friend_list(const std::string& text, friend_info::sptr_vector_t& rows, int platform) {
  Json::Value root;
  if (!parse_json_text(text, root)) return false;
  read_friend_list(root, rows, platform);
  return true;
}

void read_friend_list(const Json::Value& root, friend_info::sptr_vector_t& rows, int platform) {
  if (!passes_array_test(root)) return;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& one = root[i];
    auto row = boost::make_shared<friend_info>();
    row->uid = int64_member(one, "uId");
    row->qq = json_to_wstring(json_member(one, "uin"), kCodePageUtf8);
    row->name = json_to_wstring(json_member(one, "userName"), kCodePageAnsi);
    row->yellowlevel = int_member(one, "yellowlevel");
    row->yellowstatus = int_member(one, "yellowstatus");
    row->money = int_member(one, "money");
    row->headpic = json_to_wstring(json_member(one, "headPic"), kCodePageUtf8);
    row->exp = int_member(one, "exp");
    row->have_pasture = int_member(one, "pf");
    row->platform = platform;
    rows.push_back(row);
  }
}

bool parse_plain_friend_list(const std::string& text, friend_info::sptr_vector_t& rows, int platform) {
  if (!is_plain_array(text)) return false;
  // The reader takes an object at the top: the array becomes the one
  // member of one, which the plain array's closing bracket cannot end
  // early.
  std::string member;
  member.reserve(text.size() + 6);
  member.append("{\"\":").append(text).append("}");
  const json::value whole = json::json_parse(member);
  const json::object* top = boost::any_cast<json::object>(whole.get());
  if (!top || top->size() != 1) return false;
  const json::array* list = boost::any_cast<json::array>(top->begin()->second.get());
  if (!list) return false;
  rows.reserve(rows.size() + list->size());
  for (const json::value& one : *list) {
    auto row = boost::make_shared<friend_info>();
    row->uid = json_to_int64(json_member(one, "uId"));
    row->qq = json_to_wstring(json_member(one, "uin"), kCodePageUtf8);
    row->name = json_to_wstring(json_member(one, "userName"), kCodePageAnsi);
    row->yellowlevel = json_to_int(json_member(one, "yellowlevel"));
    row->yellowstatus = json_to_int(json_member(one, "yellowstatus"));
    row->money = json_to_int(json_member(one, "money"));
    row->headpic = json_to_wstring(json_member(one, "headPic"), kCodePageUtf8);
    row->exp = json_to_int(json_member(one, "exp"));
    row->have_pasture = json_to_int(json_member(one, "pf"));
    row->platform = platform;
    rows.push_back(std::move(row));
  }
  return true;
}

bool parse_farmland_status(const std::string& text, std::int64_t& owner_id, std::int64_t& owner_number,
                           farmland_info::sptr_vector_t& rows) {
  Json::Value root;
  if (!parse_json_text(text, root)) return false;
  if (owner_id == 0 && owner_number == 0) {
    const Json::Value& user = json_member(root, "user");
    owner_id = int64_member(user, "uId");
    owner_number = int64_member(user, "uinLogin");
  }
  const Json::Value& plots = json_member(root, "farmlandStatus");
  if (plots.isNull()) return false;
  if (!plots.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < plots.size(); ++i) {
    const Json::Value& plot = plots[i];
    auto row = boost::make_shared<farmland_info>();
    row->uid = owner_id;
    row->qq = std::to_wstring(owner_number);
    row->farmlandindex = static_cast<int>(i);
    row->cropid = int_member(plot, "a");
    row->crop_status = int_member(plot, "b");
    row->weed = int_member(plot, "f");
    row->pest = int_member(plot, "g");
    row->water = int_member(plot, "h");
    row->plant_time = int64_member(plot, "q");
    row->output = int_member(plot, "k");
    row->min_num = int_member(plot, "l");
    row->leavings = int_member(plot, "m");
    row->health = int_member(plot, "i");
    row->harvest_times = int_member(plot, "j");
    row->ripe_time = ripe_time_of(row->cropid, row->plant_time);
    rows.push_back(row);
  }
  return true;
}

bool parse_harvest_result(const Json::Value& result, std::int64_t owner_id, std::int64_t owner_number,
                          farmland_info::sptr_vector_t& rows) {
  const Json::Value& status = json_member(result, "status");
  const int code = int_member(result, "code");
  const int crop = int_member(status, "cId");
  const int times = int_member(status, "harvestTimes");
  // Only the last harvest of a planting empties the plot.
  if (code < 1 || seed_table::ins().harvest_times(crop) != times) return false;
  auto row = boost::make_shared<farmland_info>();
  row->uid = owner_id;
  row->qq = std::to_wstring(owner_number);
  row->farmlandindex = int_member(result, "farmlandIndex");
  row->cropid = crop;
  row->crop_status = int_member(status, "cropStatus");
  rows.push_back(row);
  return true;
}

bool parse_harvest_reply(const std::string& text, std::int64_t owner_id, std::int64_t owner_number,
                         farmland_info::sptr_vector_t& rows) {
  rows.clear();
  Json::Value root;
  if (!parse_json_text(text, root)) return false;
  if (!passes_array_test(root)) {
    parse_harvest_result(root, owner_id, owner_number, rows);
  } else {
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) parse_harvest_result(root[i], owner_id, owner_number, rows);
  }
  return true;
}

bool parse_farmland_action(const boost::shared_ptr<http::request>& requ,
                           const boost::shared_ptr<http::response>& resp, farmland_info& row) {
  Json::Value root;
  if (!parse_json_text(body_text(resp->body), root)) return false;
  const int code = int_member(root, "code");
  const int crop = int_member(root, "cId");
  const int plot = int_member(root, "farmlandIndex");
  if (code < 1) return false;
  const std::int64_t owner_id = query_param_int64(requ, "ownerId");
  const std::int64_t owner_number = query_param_int64(requ, "uinY");
  row.uid = owner_id;
  row.qq = std::to_wstring(owner_number);
  row.farmlandindex = plot;
  row.cropid = crop;
  row.plant_time = current_time();
  row.ripe_time = ripe_time_of(crop, row.plant_time);
  return true;
}

}  // namespace orvia
