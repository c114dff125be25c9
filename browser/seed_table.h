// The crop table: each crop's growing time and number of harvests, read
// once from "seeddata.dat" in the views folder of the window's game.
//
// File: UTF-8 JSON, {"data": {"<any name>": {crop record}, ...}}; a crop
// record holds "id", "name", "harvestTimes", "growHours", "matureHours",
// "cLevel", "sale", "output", "cropExp", "expect", "inshop", "pic"; a
// missing key reads as 0 or "".
//
// Thread-safety: seed_table::ins builds the table on first use under the
// static's own guard; afterwards it never changes and may be read anywhere.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

namespace orvia {

// One crop of the table, its fields named by the record's keys. The farm
// code reads growHours and harvestTimes.
struct seed_info {
  int id = 0;
  std::wstring name;
  int harvestTimes = 0;  // harvests one planting gives
  int growHours = 0;     // hours from planting to ripeness
  int matureHours = 0;
  int cLevel = 0;
  int sale = 0;
  int output = 0;
  int cropExp = 0;
  int expect = 0;
  int inshop = 0;
  std::wstring pic;
};

// The crop records of the UTF-8 JSON `text`, in the order of their member
// names in "data". Empty when the text is not JSON or has no "data" object.
std::vector<boost::shared_ptr<seed_info>> parse_seed_data(const std::string& text);

// The crop records of tarvin_env::views_folder() + "seeddata.dat"; empty
// when the file is missing, empty or not JSON, or before the environment
// has started (there is no views folder then).
std::vector<boost::shared_ptr<seed_info>> load_seed_data();

class seed_table {
 public:
  // The process's table, loaded with load_seed_data on the first call.
  static seed_table& ins();

  // A table of `seeds`; a later record with an id already present replaces
  // the earlier one.
  explicit seed_table(const std::vector<boost::shared_ptr<seed_info>>& seeds);
  seed_table(const seed_table&) = delete;
  seed_table& operator=(const seed_table&) = delete;

  // The crop's growing hours; 0 for an unknown crop.
  int grow_hours(int crop_id) const;
  // The crop's harvests per planting; 1 for an unknown crop.
  int harvest_times(int crop_id) const;
  std::size_t size() const { return seeds_.size(); }

 private:
  std::map<int, boost::shared_ptr<seed_info>> seeds_;
};

}  // namespace orvia
