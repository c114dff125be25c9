/*
 * Builds HTTP request and response objects from recorded texts and sets up a browser environment
 * with an open farm store for tests. A recording is a pair of files: fixture() reads them,
 * read_head() splits the head into first line and headers, and body_of() fills the body buffer.
 * start_farm_browser() has to run before store_scalar() or store_text(), since these query the
 * database it opens. Both queries hold the store's mutex.
 */
#include "farm_exchange_kit.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "browser/farm_store.h"
#include "browser/tarvin_env.h"
#include "browser_test_env.h"

namespace farm_test {
namespace {

// Splits a head text into its first line and its headers.
std::string read_head(const std::string& head, http::header_list& headers) {
  // getline() removes only the line feed, so the carriage return of a CRLF ending is taken off by
  // hand. An empty line ends the head, and whatever follows it is ignored.
  std::istringstream lines(head);
  std::string first;
  std::getline(lines, first);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    // Only the first colon separates, so "Host: a:80" gives the name "Host" and the value "a:80".
    // A line without a colon becomes a name with an empty value.
    const std::size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    headers.emplace_back(line.substr(0, colon), value);
  }
  return first;
}

}  // namespace

std::string fixture(const std::string& name) {
  // An empty name stands for "no such part", so a recording without a body needs no file and fails
  // no expectation.
  if (name.empty()) return {};
  std::ifstream in(std::string(FARM_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

boost::shared_ptr<http::fix_buf_t> body_of(const std::string& bytes) {
  auto body = boost::make_shared<http::fix_buf_t>();
  // Bytes beyond the buffer's capacity are dropped without an error, so a longer fixture arrives
  // cut.
  body->put(bytes.begin(), bytes.begin() + std::min(bytes.size(), http::fix_buf_t::capacity));
  return body;
}

boost::shared_ptr<http::request> request_from(const std::string& head, const std::string& body) {
  auto requ = boost::make_shared<http::request>();
  std::istringstream first(read_head(head, requ->headers));
  first >> requ->method >> requ->uri >> requ->version;
  // The body pointer stays null for an empty body; no empty buffer is made.
  if (!body.empty()) requ->body = body_of(body);
  return requ;
}

boost::shared_ptr<http::response> response_from(const std::string& head, const std::string& body) {
  auto resp = boost::make_shared<http::response>();
  std::istringstream first(read_head(head, resp->headers));
  first >> resp->version >> resp->status;
  // Takes the rest of the line, because a reason such as "Not Found" has more than one word.
  std::getline(first, resp->message);
  if (!body.empty()) resp->body = body_of(body);
  return resp;
}

boost::shared_ptr<http::request> recorded_request(const std::string& head, const std::string& body) {
  return request_from(fixture(head), fixture(body));
}

boost::shared_ptr<http::response> recorded_response(const std::string& head, const std::string& body) {
  return response_from(fixture(head), fixture(body));
}

std::string start_farm_browser(const test_support::temp_folder& root) {
  ::setenv("VELMORA_SETTING_QZONE_GAME_HOST", "127.0.0.2", 1);
  ::setenv("VELMORA_SETTING_XIAOYOU_GAME_HOST", "127.0.0.3", 1);
  ::setenv("VELMORA_SETTING_QZONE_FARM_HOST", "127.0.0.4", 1);
  // Old entries go first, and the configuration and the user are published before init_start(), so
  // the environment starts with this test's values in place.
  browser_test::clear_published();
  const std::string appdata = root.path() + "/appdata";
  const std::string install = root.path() + "/install";
  std::filesystem::create_directories(appdata);
  browser_test::publish_conf(browser_test::wide(appdata), browser_test::wide(install));
  browser_test::publish_user(4321);
  orvia::tarvin_env* env = orvia::tarvin_env::ins();
  env->init_start(browser_test::farm_account(L"12345"), nullptr);
  const std::string views = browser_test::narrow(env->views_folder());
  std::filesystem::create_directories(views);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the store is opened.
  std::ofstream(views + "seeddata.dat", std::ios::binary) << fixture("seeddata.dat");
  orvia::open_farm_db(browser_test::narrow(env->account_file(L"farm.db")));
  return browser_test::narrow(env->account_folder());
}

long long store_scalar(const std::string& sql) {
  // Taken before the query object is made and therefore released after it is destroyed, so the
  // rows are read and finalized under the lock.
  std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
  CppSQLite3Query rows = orvia::farm_db().exec_query(sql);
  // The query has to name its result column "v". No row gives 0, which looks the same as a stored
  // 0.
  return rows.eof() ? 0 : rows.get_int64_field("v");
}

std::string store_text(const std::string& sql) {
  std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
  CppSQLite3Query rows = orvia::farm_db().exec_query(sql);
  return rows.eof() ? std::string() : rows.get_string_field("v");
}

}  // namespace farm_test
