// Feeds arbitrary bytes, as a captured game reply, through the farm rules'
// readers: the first byte picks the reply kind and whether the reply comes
// gzip-coded, the rest is the body. None may throw or crash; a repaired
// friend list is either the text as it came or an array the reader takes;
// rows come only from text the reader takes, and the quicker friend-list
// reader gives jsoncpp's rows or leaves the text to it.
//
// The browser environment is started once over a temporary data home whose
// crop table gives crops growing hours (large and negative ones among them),
// so plots of a farm index reach the ripe-time sum with any plant time.
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/game_parsers.h"
#include "browser/game_text.h"
#include "browser/json_utls.h"
#include "browser/seed_table.h"
#include "browser/tarvin_catch.h"
#include "browser/tarvin_env.h"
#include "common/conf_archive.h"
#include "common/game_account.h"
#include "platform/context/ipc_context.h"
#include "platform/text.h"

namespace {

boost::shared_ptr<http::fix_buf_t> body_of(const std::string& bytes) {
  auto body = boost::make_shared<http::fix_buf_t>();
  body->put(bytes.begin(), bytes.begin() + std::min(bytes.size(), http::fix_buf_t::capacity));
  return body;
}

// Crops 2 and 5 as shipped, 7 with the most hours a record can hold, 8 with
// the fewest.
const char kCropTable[] =
    "{\"data\":{\"a\":{\"id\":2,\"harvestTimes\":1,\"growHours\":10},"
    "\"b\":{\"id\":5,\"harvestTimes\":2,\"growHours\":14},"
    "\"c\":{\"id\":7,\"harvestTimes\":1,\"growHours\":2147483647},"
    "\"d\":{\"id\":8,\"harvestTimes\":1,\"growHours\":-2147483648}}}";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/farm_replies_fuzz.XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  static const std::string root = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  orvia::ipc::context::create();
  orvia::kestin_conf conf;
  conf.appdata_home = platform::utf8_to_wide(root + "/data");
  conf.kestin_home = platform::utf8_to_wide(root + "/install");
  orvia::ipc::context::ins().set_impl(L"kestin_conf", orvia::to_archive_text(conf));
  orvia::user_profile user;
  user.id = 1000;
  orvia::ipc::context::ins().set_impl(L"user_profile", orvia::to_archive_text(user));
  orvia::game_account account;
  account.isp = L"Tencent";
  account.game = L"qqfarm";
  account.service = L"qzone";
  account.username = L"12345";
  orvia::tarvin_env::ins()->init_start(account, nullptr);
  const std::string views = platform::wide_to_utf8(orvia::tarvin_env::ins()->views_folder());
  std::filesystem::create_directories(views);
  std::ofstream(views + "seeddata.dat", std::ios::binary) << kCropTable;
  if (orvia::seed_table::ins().grow_hours(7) == 0) std::abort();  // the table must be the one above
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned selector = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto requ = boost::make_shared<http::request>();
  requ->method = "POST";
  requ->uri = "http://127.0.0.2/cgi-bin/cgi_farm_plant?mod=farmlandstatus&act=planting&ownerId=5001";
  requ->body = body_of(bytes);  // parameters may come from the body too
  auto resp = boost::make_shared<http::response>();
  if (selector & 0x80) resp->headers.emplace_back("Content-Encoding", "gzip");
  resp->body = body_of(bytes);

  boost::shared_ptr<http::response> plain;
  try {
    plain = orvia::tarvin_catch::plain_reply(resp);
  } catch (const std::exception&) {
    return 0;  // not gzip at all: the strategy logs it and drops the exchange
  }
  const std::string text = orvia::body_text(plain->body);
  Json::Value root;
  const bool json = orvia::parse_json_text(text, root);

  switch (selector % 4) {
    case 0: {
      std::string repaired = text;
      orvia::repair_json_array(repaired);
      Json::Value again;
      if (repaired != text && !orvia::parse_json_text(repaired, again)) std::abort();
      orvia::friend_info::sptr_vector_t rows;
      if (orvia::parse_friend_list(repaired, rows, 1) != orvia::parse_json_text(repaired, again)) std::abort();
      // The quicker reader takes a text only when jsoncpp reads it alike.
      orvia::friend_info::sptr_vector_t quick;
      if (orvia::parse_plain_friend_list(repaired, quick, 1)) {
        if (!orvia::parse_json_text(repaired, again) || quick.size() != rows.size()) std::abort();
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const orvia::friend_info& a = *quick[i];
          const orvia::friend_info& b = *rows[i];
          if (a.uid != b.uid || a.qq != b.qq || a.name != b.name || a.headpic != b.headpic ||
              a.yellowlevel != b.yellowlevel || a.yellowstatus != b.yellowstatus || a.exp != b.exp ||
              a.money != b.money || a.have_pasture != b.have_pasture || a.platform != b.platform) {
            std::abort();
          }
        }
      } else if (!quick.empty()) {
        std::abort();
      }
      break;
    }
    case 1: {
      std::int64_t owner_id = selector & 0x40 ? 5 : 0;
      std::int64_t owner_number = 0;
      orvia::farmland_info::sptr_vector_t rows;
      if (orvia::parse_farmland_status(text, owner_id, owner_number, rows) && !json) std::abort();
      if (!json && !rows.empty()) std::abort();
      break;
    }
    case 2: {
      orvia::farmland_info::sptr_vector_t rows;
      if (orvia::parse_harvest_reply(text, 1, 2, rows) != json) std::abort();
      for (const auto& row : rows) {
        if (row->plant_time != 0 || row->ripe_time != 0) std::abort();
      }
      break;
    }
    default: {
      orvia::farmland_info row;
      if (orvia::parse_farmland_action(requ, plain, row) && !json) std::abort();
      orvia::query_param(requ, "uinY");
      orvia::query_param_int64(requ, "ownerId");
      break;
    }
  }
  return 0;
}
