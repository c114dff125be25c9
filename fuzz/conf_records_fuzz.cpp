// Feeds arbitrary bytes, parsed as JSON, to every record reader: a reader may
// only fill its record or throw boost::bad_any_cast or
// boost::bad_lexical_cast. A record that was read writes a text that parses
// and reads back to the same text, whatever its members hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>

#include "bus/json/json_parse.h"
#include "common/brenmar_conf.h"
#include "common/cube_conf.h"
#include "common/cube_item.h"
#include "common/game_account.h"
#include "common/kestin_conf.h"
#include "common/run_status.h"
#include "common/system_conf.h"
#include "common/user_profile.h"

namespace {

template <class T>
void read_and_write_back(const json::value& root, void (*reader)(const json::value&, T&)) {
  T record;
  try {
    reader(root, record);
  } catch (const boost::bad_any_cast&) {
    return;
  } catch (const boost::bad_lexical_cast&) {
    return;
  }
  const std::string text = record.to_string();
  T back;
  reader(json::json_parse(text), back);  // throws, and so fails, on a text it cannot read
  if (back.to_string() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json::value root = json::json_parse(std::string(reinterpret_cast<const char*>(data), size));
  read_and_write_back(root, orvia::read_brenmar_conf);
  read_and_write_back(root, orvia::read_kestin_conf);
  read_and_write_back(root, orvia::read_system_conf);
  read_and_write_back(root, orvia::read_user_profile);
  read_and_write_back(root, orvia::read_run_status);
  read_and_write_back(root, orvia::read_cube_item);
  read_and_write_back(root, orvia::read_cube_conf);
  read_and_write_back(root, orvia::read_game_account);
  read_and_write_back(root, orvia::read_cube_list_conf);
  // A catalogue list comes as a member of a reply; the reader wants an array.
  if (const auto* members = boost::any_cast<json::object>(root.get())) {
    for (const auto& member : *members) {
      orvia::cube_item_list list;
      try {
        orvia::read_cube_item_list(member.second, list);
      } catch (const boost::bad_any_cast&) {
        continue;
      } catch (const boost::bad_lexical_cast&) {
        continue;
      }
      const std::string text = list.to_string();
      orvia::cube_item_list back;
      orvia::read_cube_item_list(boost::any_cast<json::object>(*json::json_parse("{\"data\":" + text + "}")).at("data"),
                                 back);
      if (back.to_string() != text) std::abort();
    }
  }
  return 0;
}
