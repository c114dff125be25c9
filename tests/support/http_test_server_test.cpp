// The test server itself: what it records, what it answers, and the
// multipart reader, driven by raw requests over a plain socket.
#include "tests/support/http_test_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace {

using test_support::http_reply;
using test_support::http_test_server;
namespace asio = boost::asio;

// Sends `request` and reads until the server closes the connection.
std::string exchange(unsigned short port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request));
  std::string reply;
  boost::system::error_code ec;
  // Reading on to the end of the connection always finishes with an error, normally end of file,
  // so it goes into `ec` instead of being thrown. The request must ask for "Connection: close" or
  // get a reply that ends the connection; otherwise this call blocks.
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  return reply;
}

// Two parts, the first with a line break inside its body, so that a reader which ends a part at
// the first CRLF is caught.
const char kForm[] =
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"pkg\"; filename=\"a.7z\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n"
    "bytes\r\nwith a line\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"confVal\"\r\n"
    "Content-Type: byte\r\n"
    "\r\n"
    "v\r\n"
    "--XyZ--\r\n";

// Compares the whole reply byte for byte: the repeated header keeps its order, Content-Length
// follows the given headers, and 201, which has no reason text of its own in the server, goes out
// as "Status".
TEST(http_test_server, records_requests_and_answers_routes) {
  http_test_server server;
  http_reply reply = http_reply::text(201, "made");
  reply.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  server.route("/p", reply);
  const std::string answer =
      exchange(server.port(), "GET /p?x=1&y=%20 HTTP/1.1\r\nHost: h\r\nX-Test: yes\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer, "HTTP/1.1 201 Status\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nContent-Length: 4\r\n\r\nmade");
  // No wait is needed here, since the server records a request before it answers.
  ASSERT_EQ(server.requests().size(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.request_line, "GET /p?x=1&y=%20 HTTP/1.1");
  EXPECT_EQ(request.path(), "/p");
  // Still "%20", because query values are not decoded.
  EXPECT_EQ(request.query_value("y"), "%20");
  EXPECT_EQ(request.query_value("z"), "");
  EXPECT_EQ(request.header("x-test"), "yes");
  EXPECT_EQ(server.hits("/p"), 1u);
  EXPECT_EQ(server.connections(), 1u);
}

TEST(http_test_server, unknown_path_answers_404) {
  http_test_server server;
  const std::string answer = exchange(server.port(), "GET /none HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  // A request that no route matches still counts as a hit.
  EXPECT_EQ(server.hits("/none"), 1u);
}

TEST(http_test_server, truncated_reply_announces_more_than_it_sends) {
  http_test_server server;
  http_reply cut = http_reply::text(200, "0123456789");
  cut.how = http_reply::delivery::truncated;
  cut.cut_after_bytes = 4;
  server.route("/cut", cut);
  // The request does not ask to close, so exchange() returns only because the server ends the
  // connection after a truncated reply: 10 bytes announced, 4 sent.
  EXPECT_EQ(exchange(server.port(), "GET /cut HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123");
}

TEST(http_test_server, multipart_body_is_split_into_parts) {
  http_test_server server;
  server.route("/up", http_reply::text(200, ""));
  const std::string body = kForm;
  exchange(server.port(), "POST /up HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                          "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_EQ(server.requests().size(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.body, body);
  // ASSERT rather than EXPECT, so that a wrong count ends the test before the optional parts below
  // are dereferenced.
  ASSERT_EQ(request.parts.size(), 2u);
  EXPECT_EQ(request.part("pkg")->filename, "a.7z");
  // The inner CRLF belongs to the body, while the one before the next boundary is part of the
  // delimiter and is left out.
  EXPECT_EQ(request.part("pkg")->body, "bytes\r\nwith a line");
  EXPECT_EQ(request.part("confVal")->content_type, "byte");
  EXPECT_EQ(request.part("confVal")->body, "v");
}

TEST(http_test_server, malformed_multipart_gives_the_parts_found_so_far) {
  const std::string body = kForm;
  // Cuts the form after every byte count from 0 to its full size, so the end falls once inside
  // each boundary, header and body. A cut may give no part, but never more than two, and the first
  // one found must be "pkg".
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    const auto parts = test_support::parse_multipart("multipart/form-data; boundary=XyZ", body.substr(0, cut));
    EXPECT_LE(parts.size(), 2u);
    if (!parts.empty()) {
      EXPECT_EQ(parts[0].name, "pkg");
    }
  }
  // Without a boundary parameter there is nothing to split at, so even a complete form gives no
  // parts.
  EXPECT_TRUE(test_support::parse_multipart("multipart/form-data", body).empty());
}

}  // namespace
