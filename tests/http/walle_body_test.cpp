// Bodies of known length through both machines: passed on in steps of at
// most 8196 bytes, each once all its bytes have arrived; a response's head
// goes in one write with the first step when both are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    const std::string requ_head = "POST /b HTTP/1.1\r\nHost: h\r\n" + length;
    const std::string resp_head = "HTTP/1.1 200 OK\r\n" + length;
    run_options pieces;
    pieces.cuts = http_test::every(1000, requ_head.size() + body.size());
    pieces.need = true;
    const auto requ = http_test::run_request(requ_head + body, pieces);
    const auto resp = http_test::run_response(resp_head + body, pieces);
    std::vector<std::size_t> expected = {requ_head.size()};
    expected.insert(expected.end(), r.steps.begin(), r.steps.end());
    EXPECT_EQ(requ.blocks, expected);
    // The response's head goes on alone, or together with the first step
    // when that step has arrived with it (in the first read of 1000 bytes).
    expected.erase(expected.begin());
    if (resp_head.size() + r.steps[0] <= 1000) {
      expected[0] += resp_head.size();
    } else {
      expected.insert(expected.begin(), resp_head.size());
    }
    EXPECT_EQ(resp.blocks, expected);
    EXPECT_EQ(requ.forwarded, requ_head + body);
    EXPECT_EQ(resp.forwarded, resp_head + body);
    EXPECT_EQ(http_test::captured(requ.requ->body), body);
    EXPECT_EQ(http_test::captured(resp.resp->body), body);
    EXPECT_EQ(requ.error.value(), 0);
    EXPECT_EQ(resp.error.value(), 0);
  }
}

// Chunked framing of `data` in chunks of `chunk` bytes, with an extension
// on every size line.
std::string chunked(const std::string& data, std::size_t chunk) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    const std::size_t n = std::min(chunk, data.size() - at);
    std::snprintf(size, sizeof size, "%zx;n=%zu\r\n", n, at);
    out += size + data.substr(at, n) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST(walle_body, long_bodies_wrap_the_input_buffer_intact) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>(i * 7 % 251));
  const std::string length = "Content-Length: 100000\r\n\r\n";
  const std::string chunked_head = "Transfer-Encoding: chunked\r\n\r\n";
  struct row {
    const char* name;
    bool response;
    std::string input;
  };
  const row rows[] = {
      {"request by length", false, "POST / HTTP/1.1\r\nHost: h\r\n" + length + data},
      {"request chunked", false, "POST / HTTP/1.1\r\nHost: h\r\n" + chunked_head + chunked(data, 3000)},
      {"response by length", true, "HTTP/1.1 200 OK\r\n" + length + data},
      {"response chunked", true, "HTTP/1.1 200 OK\r\n" + chunked_head + chunked(data, 9000)},
      {"response to the close", true, "HTTP/1.1 200 OK\r\n\r\n" + data},
  };
  for (const row& r : rows) {
    for (std::size_t piece : {777u, 8192u}) {
      SCOPED_TRACE(std::string(r.name) + " in pieces of " + std::to_string(piece));
      run_options options;
      options.need = true;
      options.cuts = http_test::every(piece, r.input.size());
      if (r.response) {
        const auto out = http_test::run_response(r.input, options);
        EXPECT_EQ(out.error.value(), 0);
        EXPECT_TRUE(out.forwarded == r.input);
        EXPECT_EQ(http_test::captured(out.resp->body), data.substr(0, 32768));
      } else {
        const auto out = http_test::run_request(r.input, options);
        EXPECT_EQ(out.error.value(), 0);
        EXPECT_TRUE(out.forwarded == r.input);
        EXPECT_EQ(http_test::captured(out.requ->body), data.substr(0, 32768));
      }
    }
  }
}

}  // namespace
