// Recorded game exchanges for the farm rules' tests: a head file (request or
// status line and header lines, CRLF) and an optional body file per side,
// under tests/browser/fixtures/farm; and a started browser environment whose
// install tree holds the fixture crop table, with farm.db open in its
// account folder. The game hosts point at 127.0.0.2 (qzone games),
// 127.0.0.3 (xiaoyou games) and 127.0.0.4 (qzone notice).
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "http/request.h"
#include "http/response.h"
#include "tests/support/child_process.h"

namespace farm_test {

// The whole content of a fixture file ("" when `name` is empty).
std::string fixture(const std::string& name);

// A body buffer holding `bytes` (at most fix_buf_t::capacity of them).
boost::shared_ptr<http::fix_buf_t> body_of(const std::string& bytes);

// A request from the head text `head` and the body bytes `body` (no body
// buffer when `body` is empty).
boost::shared_ptr<http::request> request_from(const std::string& head, const std::string& body);
boost::shared_ptr<http::response> response_from(const std::string& head, const std::string& body);

// The same from fixture file names.
boost::shared_ptr<http::request> recorded_request(const std::string& head, const std::string& body = "");
boost::shared_ptr<http::response> recorded_response(const std::string& head, const std::string& body = "");

// Points the three game hosts at 127.0.0.2-4, starts tarvin_env::ins() for
// the qqfarm account "12345" of user 4321 over data and install homes in
// `root`, copies the fixture crop table into the views folder and opens
// farm.db in the account folder. Returns the account folder (UTF-8).
std::string start_farm_browser(const test_support::temp_folder& root);

// The column "v" of the first row of an SQL query on the farm store (under
// the store mutex): a number (0 when no row) or a text ("" when no row).
long long store_scalar(const std::string& sql);
std::string store_text(const std::string& sql);

}  // namespace farm_test
