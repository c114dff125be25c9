// Feeds arbitrary bytes, as a captured game reply, through the farm rules'
// readers: the first byte picks the reply kind and whether the reply comes
// gzip-coded, the rest is the body. None may throw or crash; a repaired
// friend list is either the text as it came or an array the reader takes;
// rows come only from text the reader takes.
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/game_parsers.h"
#include "browser/game_text.h"
#include "browser/json_utls.h"
#include "browser/tarvin_catch.h"

namespace {

boost::shared_ptr<http::fix_buf_t> body_of(const std::string& bytes) {
  auto body = boost::make_shared<http::fix_buf_t>();
  body->put(bytes.begin(), bytes.begin() + std::min(bytes.size(), http::fix_buf_t::capacity));
  return body;
}

}  // namespace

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
