/*
 * Turns the crop file into a map from crop id to record and answers lookups from it. On the first
 * call of ins, load_seed_data reads the bytes, parse_seed_data makes the records and the
 * constructor indexes them. A failure to read or parse gives an empty list instead of an error, so
 * lookups then return their defaults. The load is not repeated, so the environment must have
 * started before the first call.
 */
#include "browser/seed_table.h"

#include <boost/make_shared.hpp>
#include <fstream>
#include <iterator>
#include <json/value.h>

#include "browser/json_utls.h"
#include "browser/tarvin_env.h"
#include "common/str_utls.h"
#include "platform/paths.h"

namespace orvia {

std::vector<boost::shared_ptr<seed_info>> parse_seed_data(const std::string& text) {
  std::vector<boost::shared_ptr<seed_info>> seeds;
  Json::Value root;
  if (!parse_json_text(text, root)) return seeds;
  // The type is tested first because jsoncpp allows a lookup by name only on an object or null,
  // not on an array or number.
  const Json::Value& data = root.isObject() ? root["data"] : Json::Value::nullSingleton();
  if (data.isNull() || !data.isObject()) return seeds;
  // jsoncpp keeps an object's members sorted by name: that is the order.
  for (const Json::Value& record : data) {
    // A member that is no object is skipped without losing the rest.
    if (!record.isObject()) continue;
    auto seed = boost::make_shared<seed_info>();
    seed->id = json_to_int(record["id"]);
    seed->name = json_to_wstring(record["name"], kCodePageUtf8);
    seed->harvestTimes = json_to_int(record["harvestTimes"]);
    seed->growHours = json_to_int(record["growHours"]);
    seed->matureHours = json_to_int(record["matureHours"]);
    seed->cLevel = json_to_int(record["cLevel"]);
    seed->sale = json_to_int(record["sale"]);
    seed->output = json_to_int(record["output"]);
    seed->cropExp = json_to_int(record["cropExp"]);
    seed->expect = json_to_int(record["expect"]);
    seed->inshop = json_to_int(record["inshop"]);
    seed->pic = json_to_wstring(record["pic"], kCodePageUtf8);
    seeds.push_back(seed);
  }
  return seeds;
}

std::vector<boost::shared_ptr<seed_info>> load_seed_data() {
  if (!tarvin_env::ins()->started()) return {};
  const std::wstring path = tarvin_env::ins()->views_folder() + L"seeddata.dat";
  std::ifstream in(platform::native_path(path), std::ios::binary);
  std::string text;
  // If the file did not open, text stays empty and the parser returns no records.
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return parse_seed_data(text);
}

seed_table& seed_table::ins() {
  static seed_table table(load_seed_data());
  return table;
}

seed_table::seed_table(const std::vector<boost::shared_ptr<seed_info>>& seeds) {
  // Assignment lets the last record win: if two records have id 40 with growHours 10 and then 12,
  // grow_hours(40) gives 12.
  for (const auto& seed : seeds) seeds_[seed->id] = seed;
}

int seed_table::grow_hours(int crop_id) const {
  const auto found = seeds_.find(crop_id);
  return found == seeds_.end() ? 0 : found->second->growHours;
}

int seed_table::harvest_times(int crop_id) const {
  const auto found = seeds_.find(crop_id);
  // The 1 covers unknown ids only; a known crop whose record lacks harvestTimes gives 0.
  return found == seeds_.end() ? 1 : found->second->harvestTimes;
}

}  // namespace orvia
