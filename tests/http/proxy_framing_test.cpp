// Where a message ends, through the real proxy: requests from a raw client
// to a recording origin on 127.0.0.1, replies from a scripted origin to a
// caching proxy. A request the proxy cannot frame reaches no origin as a
// whole request and is answered 400; a reply it cannot frame, or an origin
// it cannot reach, is answered 502 and nothing of it is stored; every valid
// form reaches the other side exactly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <thread>

#include "http/mem_cache.h"
#include "http/not_catch.h"
#include "http/power_caches_ctrl.h"
#include "tests/http/cache_test_kit.h"
#include "tests/http/proxy_test_kit.h"
#include "tests/http/strict_reader.h"
#include "tests/http/walle_test_kit.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

bool starts_with(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The request table's rows: `HOST` in a text stands for the origin's
// host and port.
struct request_case {
  const char* name;
  std::string sent;
  std::string forwarded;  // valid rows: what the origin receives
};

// A refused row: `head_goes_on` when the fault lies in a chunked body, found
// after the head went on.
struct refused_case {
  const char* name;
  std::string sent;
  bool head_goes_on;
};

std::string with_host(std::string text, const std::string& host) {
  for (std::size_t at = text.find("HOST"); at != std::string::npos; at = text.find("HOST", at + host.size())) {
    text.replace(at, 4, host);
  }
  return text;
}

// Waits (bounded, for hangs only) until the origin has taken a connection;
// false when none came.
bool origin_connected(const scripted_origin& origin) {
  for (int i = 0; i < 3000 && origin.connections() == 0; ++i) std::this_thread::sleep_for(10ms);
  return origin.connections() > 0;
}

// Sends each row through a fresh proxy to a fresh origin: the client gets
// 400 with "Connection: close" and the connection closes; the origin gets
// nothing, or (`head_goes_on`) the start of a request, never a whole one.
template <std::size_t N>
void expect_refused_with_400(const refused_case (&rows)[N]) {
  for (const refused_case& row : rows) {
    SCOPED_TRACE(row.name);
    shared_lines log(log_def::main_log);
    scripted_origin origin({{kReply}});
    running_proxy proxy;
    bool closed = false;
    const std::string answer = round_trip(proxy.port(), with_host(row.sent, origin.host()), &closed);
    EXPECT_TRUE(starts_with(answer, "HTTP/1.1 400 Bad Request\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(closed);
    EXPECT_EQ(log.wait_for("answered 400"), 1);
    EXPECT_EQ(log.count("connection has error: "), 1);
    // A fault in a chunked body shows after the head went on: the origin
    // then holds the start of a request, never a whole one.
    if (row.head_goes_on) {
      ASSERT_TRUE(origin_connected(origin));
      EXPECT_EQ(read_strict_request(origin.received()[0]).verdict, strict_message::incomplete);
    } else {
      EXPECT_EQ(origin.connections(), 0u);
    }
  }
}

// Sends each row through a fresh proxy to a fresh origin, which receives
// exactly the row's `forwarded` (with the proxy's Via entry).
template <std::size_t N>
void expect_forwarded_exactly(const request_case (&rows)[N]) {
  for (const request_case& row : rows) {
    SCOPED_TRACE(row.name);
    scripted_origin origin({{kReply}});
    running_proxy proxy;
    EXPECT_EQ(round_trip(proxy.port(), with_host(row.sent, origin.host())), kReply);
    ASSERT_EQ(origin.connections(), 1u);
    EXPECT_EQ(origin.received()[0], with_via(with_host(row.forwarded, origin.host())));
  }
}

TEST(proxy_framing, unframable_requests_get_400_and_never_reach_the_origin_whole) {
  const std::string post = "POST /p HTTP/1.1\r\nHost: HOST\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  const refused_case rows[] = {
      {"coding not ending in chunked", post + "Transfer-Encoding: deflate\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false},
      {"chunked then deflate", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: deflate\r\n\r\n5\r\nhello\r\n",
       false},
      {"capital chunked beside a length hiding a request",
       post + "Transfer-Encoding: Chunked\r\nContent-Length: 41\r\n\r\n0\r\n\r\nGET /evil HTTP/1.1\r\nHost: HOST\r\n\r\n", false},
      {"length beside chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false},
      {"two different lengths", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false},
      {"a signed length", post + "Content-Length: +3\r\n\r\nabc", false},
      {"an empty length", post + "Content-Length:\r\n\r\n", false},
      {"a length not a number", post + "Content-Length: ten\r\n\r\nabcdefghij", false},
      {"bare LF inside a value", "GET / HTTP/1.1\r\nHost: HOST\r\nX: y\nTransfer-Encoding: chunked\r\n\r\n", false},
      {"bare CR inside a value", "GET / HTTP/1.1\r\nHost: HOST\r\nFoo: 1\rBar: 2\r\n\r\n", false},
      {"control byte in a name", "GET / HTTP/1.1\r\nHost: HOST\r\nX\x01Y: 1\r\n\r\n", false},
      {"CR starting a name", "GET / HTTP/1.1\r\nHost: HOST\r\n\rZGET /evil: 1\r\n\r\n", false},
      {"blank before the colon", post + "Content-Length : 4\r\n\r\nabcd", false},
      {"obsolete line fold", "GET / HTTP/1.1\r\nHost: HOST\r\nX: a\r\n b\r\n\r\n", false},
      {"blank inside the target", "GET /a b HTTP/1.1\r\nHost: HOST\r\n\r\n", false},
      {"no Host", "GET /a HTTP/1.1\r\nAccept: */*\r\n\r\n", false},
      {"HTTP/1.1 absolute form without Host", "GET http://HOST/a HTTP/1.1\r\nAccept: */*\r\n\r\n", false},
      {"two Host lines", "GET /a HTTP/1.1\r\nHost: HOST\r\nHost: HOST\r\n\r\n", false},
      {"junk after a chunk size", chunked + "2 erfrferferf\r\nab\r\n0\r\n\r\n", true},
      {"blank after a chunk size", chunked + "a \r\n0123456789\r\n0\r\n\r\n", true},
      {"0x before a chunk size", chunked + "0x5\r\nhello\r\n0\r\n\r\n", true},
      {"chunk data not ended by CRLF", chunked + "5\r\nABCDE0\r\n\r\n", true},
      {"chunk size beyond the largest", chunked + "80000000\r\nabc\r\n", true},
  };
  expect_refused_with_400(rows);
}

TEST(proxy_framing, empty_lines_before_a_request_line_are_passed_over_up_to_16) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "\r\n";
  {
    scripted_origin origin({{kReply}});
    running_proxy proxy;
    EXPECT_EQ(round_trip(proxy.port(), sixteen + "GET /a HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"), kReply);
    ASSERT_EQ(origin.connections(), 1u);
    EXPECT_EQ(origin.received()[0], with_via("GET /a HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"));
  }
  scripted_origin origin({{kReply}});
  running_proxy proxy;
  const std::string answer =
      round_trip(proxy.port(), sixteen + "\r\nGET /a HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
  EXPECT_TRUE(starts_with(answer, "HTTP/1.1 400 Bad Request\r\n")) << answer;
  EXPECT_EQ(origin.connections(), 0u);
}

// A Connection option names a field that the next hop then drops (RFC 9110
// 7.6.1): a framing or routing field must not be named, in any case, on
// any line of the list, Proxy-Connection included (it goes on as
// Connection). Proxy-Authorization is the proxy's and goes no further.
TEST(proxy_framing, connection_options_naming_framing_fields_are_refused_and_proxy_credentials_dropped) {
  const std::string post = "POST /p HTTP/1.1\r\nHost: HOST\r\n";
  const refused_case rows[] = {
      {"Content-Length named", post + "Connection: Content-Length\r\nContent-Length: 32\r\n\r\n" + std::string(32, 'x'),
       false},
      {"in small letters among others", post + "Connection: keep-alive, transfer-encoding\r\n"
                                               "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false},
      {"on a second line", "GET / HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\nConnection: HoSt\r\n\r\n", false},
      {"blanks and tabs around it", "GET / HTTP/1.1\r\nHost: HOST\r\nConnection: a ,\tHost\t, b\r\n\r\n", false},
      {"through Proxy-Connection", "GET / HTTP/1.1\r\nHost: HOST\r\nProxy-Connection: Content-Length\r\n\r\n", false},
  };
  expect_refused_with_400(rows);
  const request_case passed[] = {
      {"other options and credentials for the proxy",
       "GET /a HTTP/1.1\r\nHost: HOST\r\nProxy-Authorization: Basic dTpw\r\nConnection: close, X-Hop\r\n"
       "X-Hop: 1\r\nproxy-authorization: Basic eDp5\r\nProxy-Connection: keep-alive\r\n\r\n",
       "GET /a HTTP/1.1\r\nHost: HOST\r\nConnection: close, X-Hop\r\nX-Hop: 1\r\nConnection: keep-alive\r\n\r\n"},
  };
  expect_forwarded_exactly(passed);
}

// Trailer fields that frame or route a message, or belong to one
// connection, do not go on (RFC 9110 6.5.1, 7.6.1): in any case, whatever
// the Connection options of the head name too. The other fields go on.
TEST(proxy_framing, framing_routing_and_connection_fields_are_dropped_from_request_trailers) {
  const std::string head = "POST /t HTTP/1.1\r\nHost: HOST\r\nConnection: X-Hop\r\nTransfer-Encoding: chunked\r\n\r\n";
  const request_case rows[] = {
      {"framing and routing fields",
       head + "5\r\nhello\r\n0\r\nContent-Length: 5\r\nX-A: 1\r\nHost: evil.example\r\n"
              "Transfer-Encoding: chunked\r\nX-B: 2\r\n\r\n",
       head + "5\r\nhello\r\n0\r\nX-A: 1\r\nX-B: 2\r\n\r\n"},
      {"in other cases", head + "0\r\ncontent-length: 5\r\nhOsT: evil\r\ntransfer-ENCODING: gzip\r\n\r\n",
       head + "0\r\n\r\n"},
      {"connection fields and those the head names",
       head + "0\r\nConnection: close\r\nX-Hop: 1\r\nKeep-Alive: 5\r\nProxy-Connection: close\r\nTE: trailers\r\n"
              "Upgrade: h2c\r\nProxy-Authorization: Basic dTpw\r\nX-Kept: 3\r\n\r\n",
       head + "0\r\nX-Kept: 3\r\n\r\n"},
  };
  expect_forwarded_exactly(rows);
}

TEST(proxy_framing, valid_request_forms_reach_the_origin_exactly) {
  const std::string post = "POST /p HTTP/1.1\r\nHost: HOST\r\n";
  const std::string chunks = "5;name=value;flag\r\nhello\r\n0;last\r\nX-T: 1\r\n\r\n";
  const request_case rows[] = {
      {"a coding list ending in chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks,
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks},
      {"codings over two lines in any case",
       post + "Transfer-Encoding: gzip\r\ntransfer-encoding: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       post + "Transfer-Encoding: gzip\r\ntransfer-encoding: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
      {"repeated equal lengths", post + "Content-Length: 3\r\nContent-Length: 3, 3\r\n\r\nabc",
       post + "Content-Length: 3\r\nContent-Length: 3, 3\r\n\r\nabc"},
      {"chunk extensions and trailers",
       post + "Transfer-Encoding: chunked\r\n\r\n5 ; a = \"b c\"\r\nhello\r\n0\r\nX: 1\r\nY: 2\r\n\r\n",
       post + "Transfer-Encoding: chunked\r\n\r\n5 ; a = \"b c\"\r\nhello\r\n0\r\nX: 1\r\nY: 2\r\n\r\n"},
      {"one leading empty line", "\r\nGET /a HTTP/1.1\r\nHost: HOST\r\n\r\n", "GET /a HTTP/1.1\r\nHost: HOST\r\n\r\n"},
      {"absolute form over another Host", "GET http://HOST/a?b HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n",
       "GET /a?b HTTP/1.1\r\nHost: HOST\r\n\r\n"},
      {"HTTP/1.0 proxy form keeps its host", "GET http://HOST/x HTTP/1.0\r\n\r\n",
       "GET /x HTTP/1.0\r\nHost: HOST\r\n\r\n"},
      {"tab and UTF-8 in a value", "GET / HTTP/1.1\r\nHost: HOST\r\nX: a\tb\xe4\xb8\xad\r\n\r\n",
       "GET / HTTP/1.1\r\nHost: HOST\r\nX: a\tb\xe4\xb8\xad\r\n\r\n"},
  };
  expect_forwarded_exactly(rows);
}

// The replies' side, through the caching proxy over a private folder.
class proxy_reply_framing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_folder("reply_framing");
    http::mem_cache_store::instance().clear();
    proxy.reset(new running_proxy(http::strategy_pair(boost::make_shared<http::power_caches_ctrl>(wide(dir)),
                                                      boost::make_shared<http::not_catch>())));
  }
  void TearDown() override { proxy.reset(); }

  std::string dir;
  shared_lines main{log_def::main_log};
  std::unique_ptr<running_proxy> proxy;
};

TEST_F(proxy_reply_framing, unframable_replies_get_502_and_are_never_stored) {
  // A PNG 200 would go to the file cache and a 404 to the memory cache.
  const std::string png = "Content-Type: image/png\r\n";
  const std::pair<const char*, std::string> rows[] = {
      {"length beside chunked",
       "HTTP/1.1 200 OK\r\n" + png + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"two different lengths", "HTTP/1.1 200 OK\r\n" + png + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
      {"a signed length", "HTTP/1.1 404 Not Found\r\nContent-Length: +3\r\n\r\nabc"},
      {"an empty length", "HTTP/1.1 404 Not Found\r\nContent-Length:\r\n\r\nabc"},
      {"chunked twice", "HTTP/1.1 200 OK\r\n" + png +
                            "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"chunked in HTTP/1.0", "HTTP/1.0 200 OK\r\n" + png + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"status of four digits", "HTTP/1.1 4040 Not Found\r\nContent-Length: 3\r\n\r\nabc"},
      {"bare LF inside a value", "HTTP/1.1 404 Not Found\r\nX: y\nContent-Length: 3\r\n\r\nabc"},
      {"control byte in a name", "HTTP/1.1 404 Not Found\r\nX\x02Y: 1\r\nContent-Length: 3\r\n\r\nabc"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    scripted_origin origin({{row.second}});
    const std::string answer =
        round_trip(proxy->port(), "GET /r.png HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
    EXPECT_TRUE(starts_with(answer, "HTTP/1.1 502 Bad Gateway\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_NE(answer.find("127.0.0.1:" + std::to_string(origin.port())), std::string::npos) << answer;
    EXPECT_EQ(main.wait_for("release connection_impl cnn count", ++n), n);
    EXPECT_EQ(main.count("answered 502"), n);
    EXPECT_FALSE(http::mem_cache_store::instance().contains(memory_key("GET", "/r.png", origin.host())));
    // The file cache's lock files stay; no entry does.
    for (const std::string& name : folder_names(dir + "/127.0.0.1_" + std::to_string(origin.port()))) {
      EXPECT_EQ(name.substr(name.size() - 5), ".lock") << name;
    }
  }
}

// Empty lines before a status line are passed over (as before a request
// line), after an interim reply too, up to 16 of them in one exchange; they
// do not go on to the client. The 17th is refused.
TEST_F(proxy_reply_framing, empty_lines_before_a_status_line_are_passed_over_up_to_16) {
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string final_reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc";
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "\r\n";
  const struct {
    const char* name;
    std::string sent;
    std::string received;  // empty: refused with 502
  } rows[] = {
      {"one after an interim reply", interim + "\r\n" + final_reply, interim + final_reply},
      {"one before the first status line", "\r\n" + final_reply, final_reply},
      {"sixteen around an interim reply", "\r\n\r\n" + interim + sixteen.substr(4) + final_reply, interim + final_reply},
      {"seventeen", sixteen + "\r\n" + final_reply, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    scripted_origin origin({{row.sent}}, true);
    bool closed = false;
    const std::string answer =
        round_trip(proxy->port(), "GET /e HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n", &closed);
    EXPECT_TRUE(closed);
    if (row.received.empty()) {
      EXPECT_TRUE(starts_with(answer, "HTTP/1.1 502 Bad Gateway\r\n")) << answer;
    } else {
      EXPECT_EQ(answer, row.received);
    }
  }
}

TEST_F(proxy_reply_framing, replies_whose_connection_options_name_framing_fields_get_502) {
  const std::pair<const char*, std::string> rows[] = {
      {"Content-Length named", "HTTP/1.1 200 OK\r\nConnection: Content-Length\r\nContent-Length: 3\r\n\r\nabc"},
      {"Transfer-Encoding on a second line", "HTTP/1.1 200 OK\r\nConnection: close\r\nconnection: x, TRANSFER-ENCODING\r\n"
                                             "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"Host in a reply without a body", "HTTP/1.1 304 Not Modified\r\nConnection: host\r\n\r\n"},
      {"through Proxy-Connection", "HTTP/1.1 404 Not Found\r\nProxy-Connection: Content-Length\r\nContent-Length: 3\r\n\r\nabc"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    scripted_origin origin({{row.second}});
    const std::string answer =
        round_trip(proxy->port(), "GET /n HTTP/1.1\r\nHost: " + origin.host() + "\r\nIf-None-Match: \"a\"\r\n\r\n");
    EXPECT_TRUE(starts_with(answer, "HTTP/1.1 502 Bad Gateway\r\n")) << answer;
  }
  // Another option goes on as the origin sent it.
  const std::string plain = "HTTP/1.1 200 OK\r\nConnection: close, X-Hop\r\nX-Hop: 1\r\nContent-Length: 3\r\n\r\nabc";
  scripted_origin origin({{plain}});
  EXPECT_EQ(round_trip(proxy->port(), "GET /n HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"), plain);
}

TEST_F(proxy_reply_framing, framing_routing_and_connection_fields_are_dropped_from_reply_trailers) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: x-hop\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::pair<std::string, std::string> rows[] = {
      {head + "3\r\nabc\r\n0\r\nContent-Length: 5\r\nHost: evil\r\nX-A: 1\r\nTRANSFER-encoding: chunked\r\n"
              "X-Hop: 1\r\nconnection: close\r\nX-B: 2\r\n\r\n",
       head + "3\r\nabc\r\n0\r\nX-A: 1\r\nX-B: 2\r\n\r\n"},
      {head + "0\r\nContent-Length: 5\r\n\r\n", head + "0\r\n\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    scripted_origin origin({{row.first}}, true);
    EXPECT_EQ(round_trip(proxy->port(), "GET /t HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"), row.second);
  }
}

TEST_F(proxy_reply_framing, unreachable_origin_gets_a_502_page_naming_the_host) {
  // A port nothing listens on: bound, then closed again.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t size = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size), 0);
  ::close(fd);
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  bool closed = false;
  const std::string answer = round_trip(proxy->port(), "GET /farm HTTP/1.1\r\nHost: " + host + "\r\n\r\n", &closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(starts_with(answer, "HTTP/1.1 502 Bad Gateway\r\n")) << answer;
  EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("无法连接游戏服务器"), std::string::npos) << answer;
  EXPECT_NE(answer.find(host), std::string::npos) << answer;
  // The length announced is the body's.
  const std::size_t body = answer.find("\r\n\r\n") + 4;
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(answer.size() - body) + "\r\n"), std::string::npos);
  EXPECT_EQ(main.wait_for("answered 502"), 1);
  // A HEAD gets the head alone.
  const std::string head = round_trip(proxy->port(), "HEAD /farm HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  EXPECT_TRUE(starts_with(head, "HTTP/1.1 502 Bad Gateway\r\n")) << head;
  EXPECT_EQ(head.size(), head.find("\r\n\r\n") + 4);
}

}  // namespace
}  // namespace http_test
