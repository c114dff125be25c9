// How the real proxy hands a reply over and lets a connection go: bytes go
// to the client as they arrive, a reply cut short reaches the client as far
// as it came, the connection ends with a FIN the client can read up to, and
// a request that does not come in time is cut. Real sockets on 127.0.0.1:
// a scripted origin behind the proxy, raw clients in front of it.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "http/not_catch.h"
#include "tests/http/proxy_test_kit.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// How a client's read of a whole reply ended.
enum class ending { fin, reset, timeout };

const char* name_of(ending e) {
  switch (e) {
    case ending::fin: return "fin";
    case ending::reset: return "reset";
    default: return "timeout";
  }
}

// Reads until the peer ends the stream, resets it, or `limit` passes; stops
// early once `enough` bytes are in (0: no such stop). A slow reader takes
// at most 16 KiB a millisecond, as a client on a slow line would.
std::string read_reply(int fd, std::chrono::milliseconds limit, ending* how, std::size_t enough = 0,
                       bool slow = false) {
  const auto deadline = clock_type::now() + limit;
  std::string data;
  char buf[65536];
  *how = ending::timeout;
  for (;;) {
    if (enough != 0 && data.size() >= enough) return data;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    if (left <= 0) return data;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    if (slow) std::this_thread::sleep_for(1ms);
    const ssize_t n = ::recv(fd, buf, slow ? 16384 : sizeof buf, 0);
    if (n > 0) {
      data.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    *how = n == 0 ? ending::fin : (errno == ECONNRESET ? ending::reset : ending::timeout);
    return data;
  }
}

std::string body_of(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 13 + i / 97) % 26);
  return body;
}

std::string get_of(const scripted_origin& origin, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n";
}

// A point in the origin's script where it waits until the test opens it
// (at most 10 s, so a failing test still ends).
class gate {
 public:
  std::function<void()> hold() {
    auto opened = opened_;
    return [opened] { opened.wait_for(10s); };
  }
  void open() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_ = promise_.get_future().share();
};

TEST(proxy_delivery, slow_body_reaches_the_client_as_it_comes) {
  const std::string body = body_of(20000);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n";
  // The origin sends less than one step (8196 bytes) of the body, then
  // waits until the client has seen it.
  for (const std::size_t first : {std::size_t{100}, std::size_t{5000}, std::size_t{12000}}) {
    SCOPED_TRACE(first);
    gate more;
    scripted_origin origin({{head + body.substr(0, first)}, {body.substr(first), 0, more.hold()}});
    running_proxy proxy;
    const int fd = connect_loopback(proxy.port());
    send_all(fd, get_of(origin, "/slow"));
    ending how;
    const std::string early = read_reply(fd, 10000ms, &how, head.size() + first);
    EXPECT_EQ(early.size(), head.size() + first);
    EXPECT_TRUE(early == head + body.substr(0, first));
    more.open();
    const std::string rest = read_reply(fd, 10000ms, &how);
    ::close(fd);
    EXPECT_EQ(early.size() + rest.size(), head.size() + body.size());
    EXPECT_TRUE(early + rest == head + body);
    EXPECT_EQ(how, ending::fin) << name_of(how);
  }
}

TEST(proxy_delivery, short_body_reaches_the_client_whole_before_the_close) {
  struct row {
    const char* name;
    std::string reply;  // all the origin sends before it closes
  };
  const row rows[] = {
      {"200 after 103, 16 of 100 bytes",
       "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" +
           body_of(16)},
      {"213 of 1000 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + body_of(213)},
      {"9000 of 20000 bytes", "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body_of(9000)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    shared_lines log(log_def::main_log);
    scripted_origin origin({{r.reply}});
    running_proxy proxy;
    const int fd = connect_loopback(proxy.port());
    send_all(fd, get_of(origin, "/short"));
    ending how;
    const std::string got = read_reply(fd, 10000ms, &how);
    ::close(fd);
    EXPECT_EQ(got.size(), r.reply.size());
    EXPECT_TRUE(got == r.reply);
    EXPECT_EQ(how, ending::fin) << name_of(how);
    EXPECT_EQ(log.wait_for("connection has error: "), 1);
  }
}

TEST(proxy_delivery, large_reply_ends_whole_with_a_fin_when_a_request_follows_it) {
  for (const std::size_t size : {std::size_t{1} << 20, std::size_t{8} << 20}) {
    SCOPED_TRACE(size);
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + body_of(size);
    scripted_origin origin({{reply}});
    running_proxy proxy;
    const int fd = connect_loopback(proxy.port());
    // The next request comes once the reply is under way, and stays unread:
    // one exchange per connection. The client reads slowly, so the reply's
    // end still waits in the buffers when the proxy is done with it.
    send_all(fd, get_of(origin, "/big"));
    ending how;
    std::string got = read_reply(fd, 10000ms, &how, 1);
    send_all(fd, get_of(origin, "/next"));
    got += read_reply(fd, 30000ms, &how, 0, true);
    ::close(fd);
    EXPECT_EQ(how, ending::fin) << name_of(how);
    EXPECT_EQ(got.size(), reply.size());
    EXPECT_TRUE(got == reply);
    EXPECT_EQ(origin.connections(), 1u);
  }
}

TEST(proxy_delivery, client_keeping_its_side_open_does_not_hold_the_server_at_stop) {
  shared_lines log(log_def::main_log);
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  scripted_origin origin({{reply}});
  running_proxy proxy;
  const int fd = connect_loopback(proxy.port());
  send_all(fd, get_of(origin, "/open"));
  ending how;
  EXPECT_EQ(read_reply(fd, 10000ms, &how), reply);
  EXPECT_EQ(how, ending::fin) << name_of(how);
  EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1);
  // The client neither closes nor sends; the server still stops at once.
  EXPECT_TRUE(proxy.stop_within(1000ms));
  ::close(fd);
}

TEST(proxy_delivery, client_still_sending_after_its_reply_is_let_go_after_the_drain_bound) {
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  scripted_origin origin({{reply}});
  running_proxy proxy;
  const int fd = connect_loopback(proxy.port());
  const auto sent_at = clock_type::now();
  send_all(fd, get_of(origin, "/drain"));
  ending how;
  EXPECT_EQ(read_reply(fd, 10000ms, &how), reply);
  EXPECT_EQ(how, ending::fin) << name_of(how);
  // The client keeps sending after the FIN. While the proxy drains, the
  // bytes are taken silently; once it has closed, they are answered with a
  // reset, which the next send or read here sees.
  const auto fin_at = clock_type::now();
  bool reset = false;
  while (!reset && clock_type::now() - fin_at < 20s) {
    if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
      reset = true;
      break;
    }
    std::this_thread::sleep_for(50ms);
    char byte;
    reset = ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNRESET;
  }
  const auto lasted = clock_type::now() - sent_at;
  ::close(fd);
  EXPECT_TRUE(reset);
  // Never before the bound, counted from before the request went out.
  EXPECT_GE(lasted, http::lingering_close::kDefaultBound);
}

TEST(proxy_delivery, close_request_is_closed_at_once_after_its_reply) {
  // A client that sent the "close" option sends nothing more (RFC 9112
  // 9.6); with its request read whole, the proxy closes at once instead of
  // draining until the client's FIN. The client here keeps its socket open
  // after the reply: its stray byte meets a closed socket (a reset) at once,
  // where a draining proxy would take it silently until the drain bound.
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  for (const char* option : {"Connection: close\r\n", "Connection: keep-alive, CLOSE\r\n",
                             "Connection: Upgrade\r\nConnection: close\r\n"}) {
    SCOPED_TRACE(option);
    scripted_origin origin({{reply}});
    running_proxy proxy;
    const int fd = connect_loopback(proxy.port());
    send_all(fd, "GET /closing HTTP/1.1\r\nHost: " + origin.host() + "\r\n" + option + "\r\n");
    ending how;
    EXPECT_EQ(read_reply(fd, 10000ms, &how), reply);
    EXPECT_EQ(how, ending::fin) << name_of(how);
    EXPECT_TRUE(reset_after_send(fd, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         http::lingering_close::kDefaultBound / 2)));
    ::close(fd);
  }
}

TEST(proxy_delivery, close_request_with_bytes_after_it_still_gets_its_whole_reply) {
  // Bytes after a "close" request (in the same packet, or while the origin
  // has yet to answer) stay unread: the graceful close still keeps them
  // from resetting the connection before the client has the reply.
  const std::size_t size = std::size_t{1} << 20;
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + body_of(size);
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together);
    gate answer;
    scripted_origin origin({{reply, 0, answer.hold()}});
    running_proxy proxy;
    const int fd = connect_loopback(proxy.port());
    const std::string request = "GET /big HTTP/1.1\r\nHost: " + origin.host() + "\r\nConnection: close\r\n\r\n";
    const std::string trailing = get_of(origin, "/next");
    if (together) {
      send_all(fd, request + trailing);
    } else {
      send_all(fd, request);
      // The proxy has passed the request on (its request phase is over)
      // before the trailing bytes come.
      const auto passed_on = [&origin] {
        const std::vector<std::string> received = origin.received();
        return !received.empty() && received[0].find("\r\n\r\n") != std::string::npos;
      };
      for (int i = 0; i < 3000 && !passed_on(); ++i) std::this_thread::sleep_for(10ms);
      send_all(fd, trailing);
    }
    answer.open();
    ending how;
    const std::string got = read_reply(fd, 30000ms, &how, 0, true);
    ::close(fd);
    EXPECT_EQ(how, ending::fin) << name_of(how);
    EXPECT_EQ(got.size(), reply.size());
    EXPECT_TRUE(got == reply);
    EXPECT_EQ(origin.connections(), 1u);
  }
}

// The request's time bounds, shortened through their settings for the
// proxies this fixture starts.
class request_bounds : public ::testing::Test {
 protected:
  static constexpr int kBoundMs = 1500;
  void SetUp() override {
    ::setenv("VELMORA_SETTING_PROXY_HEAD_TIMEOUT_MS", std::to_string(kBoundMs).c_str(), 1);
    ::setenv("VELMORA_SETTING_PROXY_BODY_IDLE_MS", std::to_string(kBoundMs).c_str(), 1);
    proxy.reset(new running_proxy(
        http::strategy_pair(boost::shared_ptr<http::caches_ctrl>(), boost::make_shared<http::not_catch>())));
  }
  void TearDown() override {
    proxy.reset();
    ::unsetenv("VELMORA_SETTING_PROXY_HEAD_TIMEOUT_MS");
    ::unsetenv("VELMORA_SETTING_PROXY_BODY_IDLE_MS");
  }

  // Sends `bytes` one at a time, `gap` apart, until all are sent or the
  // proxy has closed the connection; true when the proxy closed it.
  static bool trickle(int fd, const std::string& bytes, std::chrono::milliseconds gap) {
    for (char c : bytes) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) return true;
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return true;
      std::this_thread::sleep_for(gap);
    }
    return false;
  }

  shared_lines log{log_def::main_log};
  std::unique_ptr<running_proxy> proxy;
};

TEST_F(request_bounds, trickling_head_is_cut_at_the_head_bound) {
  scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  const int fd = connect_loopback(proxy->port());
  const auto began = clock_type::now();
  // A head that never ends, a byte every 100 ms.
  const bool cut = trickle(fd, "GET /t HTTP/1.1\r\nHost: " + origin.host() + "\r\n" + std::string(600, 'X'), 100ms);
  const auto lasted = clock_type::now() - began;
  ending how;
  const std::string got = read_reply(fd, 10000ms, &how);
  ::close(fd);
  EXPECT_TRUE(cut);
  EXPECT_GE(lasted, std::chrono::milliseconds(kBoundMs));
  EXPECT_NE(how, ending::timeout);
  EXPECT_EQ(got, "");
  EXPECT_EQ(log.wait_for("request head not complete after 1500 ms"), 1);
  EXPECT_EQ(origin.connections(), 0u);
}

TEST_F(request_bounds, stalled_body_is_cut_at_the_idle_bound) {
  scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  const int fd = connect_loopback(proxy->port());
  send_all(fd, "POST /u HTTP/1.1\r\nHost: " + origin.host() + "\r\nContent-Length: 100\r\n\r\nfive.");
  ending how;
  read_reply(fd, 10000ms, &how);
  ::close(fd);
  EXPECT_NE(how, ending::timeout);
  EXPECT_EQ(log.wait_for("request body idle for 1500 ms"), 1);
}

TEST_F(request_bounds, moving_upload_is_not_cut) {
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  scripted_origin origin({{reply}});
  const int fd = connect_loopback(proxy->port());
  // The upload lasts longer than either bound, a byte every 100 ms.
  const std::string body(25, 'u');
  send_all(fd, "POST /u HTTP/1.1\r\nHost: " + origin.host() + "\r\nContent-Length: 25\r\n\r\n");
  EXPECT_FALSE(trickle(fd, body, 100ms));
  ending how;
  EXPECT_EQ(read_reply(fd, 10000ms, &how), reply);
  ::close(fd);
  EXPECT_EQ(how, ending::fin) << name_of(how);
  ASSERT_EQ(origin.received().size(), 1u);
  EXPECT_EQ(origin.received()[0].substr(origin.received()[0].size() - body.size()), body);
  EXPECT_EQ(log.count("request head not complete"), 0);
  EXPECT_EQ(log.count("request body idle"), 0);
}

}  // namespace
}  // namespace http_test
