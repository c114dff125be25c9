// Bodies of known length through both machines: passed on as they arrive,
// what one read brought in one write (at most 8196 body bytes); a
// response's head goes in one write with the body bytes that came with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/http/script_bio.h"
#include "tests/http/walle_test_kit.h"

namespace {

using http_test::run_options;

// The sizes of the pieces that reads cut from `size` bytes at `cuts`, each
// piece also cut where a read of 8192 bytes ends.
std::vector<std::size_t> pieces_of(std::size_t size, const std::set<std::size_t>& cuts) {
  std::vector<std::size_t> pieces;
  std::size_t at = 0;
  while (at < size) {
    const auto cut = cuts.upper_bound(at);
    const std::size_t end = std::min({size, at + 8192, cut == cuts.end() ? size : *cut});
    pieces.push_back(end - at);
    at = end;
  }
  return pieces;
}

TEST(walle_body, bodies_go_on_as_each_read_brings_them) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{8196}, std::size_t{8197}, std::size_t{20000}}) {
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{0}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes in reads of " + (piece ? std::to_string(piece) : "8192"));
      std::string body;
      for (std::size_t i = 0; i < size; ++i) body.push_back(static_cast<char>('a' + i % 26));
      const std::string length = "Content-Length: " + std::to_string(size) + "\r\n\r\n";
      const std::string requ_head = "POST /b HTTP/1.1\r\nHost: h\r\n" + length;
      const std::string resp_head = "HTTP/1.1 200 OK\r\n" + length;
      run_options reads;
      if (piece) reads.cuts = http_test::every(piece, requ_head.size() + body.size());
      reads.need = true;
      const auto requ = http_test::run_request(requ_head + body, reads);
      const auto resp = http_test::run_response(resp_head + body, reads);
      // The request's head goes on rewritten, alone; the response's head
      // with the body bytes of its read.
      std::vector<std::size_t> expected = pieces_of(requ_head.size() + body.size(), reads.cuts);
      expected[0] -= requ_head.size();
      if (expected[0] == 0) expected.erase(expected.begin());
      const std::string sent_head = http_test::with_via(requ_head);
      expected.insert(expected.begin(), sent_head.size());
      EXPECT_EQ(requ.blocks, expected);
      EXPECT_EQ(resp.blocks, pieces_of(resp_head.size() + body.size(), reads.cuts));
      EXPECT_TRUE(requ.forwarded == sent_head + body);
      EXPECT_TRUE(resp.forwarded == resp_head + body);
      EXPECT_TRUE(http_test::captured(requ.requ->body) == body);
      EXPECT_TRUE(http_test::captured(resp.resp->body) == body);
      EXPECT_EQ(requ.error.value(), 0);
      EXPECT_EQ(resp.error.value(), 0);
    }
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
        EXPECT_TRUE(out.forwarded == http_test::with_via(r.input));
        EXPECT_EQ(http_test::captured(out.requ->body), data.substr(0, 32768));
      }
    }
  }
}

}  // namespace
