// Bodies of known length through both machines: passed on in steps of at
// most 8196 bytes, each once all its bytes have arrived.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/script_bio.h"
#include "tests/http/walle_test_kit.h"

namespace {

using http_test::run_options;

TEST(walle_body, sizes_go_out_in_designed_blocks) {
  struct row {
    std::size_t size;
    std::vector<std::size_t> steps;
  };
  const row rows[] = {{100, {100}}, {8196, {8196}}, {8197, {8196, 1}}, {20000, {8196, 8196, 3608}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.size);
    std::string body;
    for (std::size_t i = 0; i < r.size; ++i) body.push_back(static_cast<char>('a' + i % 26));
    const std::string length = "Content-Length: " + std::to_string(r.size) + "\r\n\r\n";
    const std::string requ_head = "POST /b HTTP/1.1\r\n" + length;
    const std::string resp_head = "HTTP/1.1 200 OK\r\n" + length;
    run_options pieces;
    pieces.cuts = http_test::every(1000, requ_head.size() + body.size());
    pieces.need = true;
    const auto requ = http_test::run_request(requ_head + body, pieces);
    const auto resp = http_test::run_response(resp_head + body, pieces);
    std::vector<std::size_t> expected = {requ_head.size()};
    expected.insert(expected.end(), r.steps.begin(), r.steps.end());
    EXPECT_EQ(requ.blocks, expected);
    expected[0] = resp_head.size();
    EXPECT_EQ(resp.blocks, expected);
    EXPECT_EQ(requ.forwarded, requ_head + body);
    EXPECT_EQ(resp.forwarded, resp_head + body);
    EXPECT_EQ(http_test::captured(requ.requ->body), body);
    EXPECT_EQ(http_test::captured(resp.resp->body), body);
    EXPECT_EQ(requ.error.value(), 0);
    EXPECT_EQ(resp.error.value(), 0);
  }
}

}  // namespace
