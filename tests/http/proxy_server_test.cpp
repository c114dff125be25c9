// The proxy end to end: real sockets on 127.0.0.1, the proxy on port 0, a
// scripted origin behind it and raw clients in front of it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>

#include "http/http_error.h"
#include "http/not_catch.h"
#include "http/request.h"
#include "tests/http/proxy_test_kit.h"
#include "tests/http/walle_test_kit.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

// The length of 5 matches "hello", so a reader can find the end of the reply without a close. Its
// keep-alive header lets the tests see that the reply passes unchanged even though the client's
// connection is then closed.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nhello";

// Fills the second place of the pair with the given strategy and the first with no_caches_ctrl, so
// a test can vary the capture side while the cache side stays the same.
http::strategy_pair with_catch(boost::shared_ptr<http::catch_stg> stg) {
  return http::strategy_pair(boost::make_shared<http::no_caches_ctrl>(), std::move(stg));
}

// Notes the error each connection's client side is given when it closes.
class noting_bio : public http::arsync_bio {
 public:
  explicit noting_bio(boost::shared_ptr<http::arsync_bio> inner) : inner_(std::move(inner)) {}
  // Reads and writes go straight to inner_ with the caller's own handler, so the wrapper neither
  // sees nor delays their completion; set_error is the one call it records.
  void read(char* data, unsigned n, http::io_handler h) override { inner_->read(data, n, std::move(h)); }
  void write(const char* data, unsigned n, http::io_handler h) override { inner_->write(data, n, std::move(h)); }
  // Defined further down because its body needs g_noted, which is declared after this class.
  void set_error(int value, const boost::system::error_category* category) override;

 private:
  boost::shared_ptr<http::arsync_bio> inner_;
};

// Global because the wrappers are made inside the proxy, where a test holds no pointer to them.
// Nothing empties the list, so errors[0] is the first error noted in the whole process; another
// test that uses noting_ctrl would have to allow for entries already there.
struct noted_errors {
  std::mutex mutex;  // guards errors
  std::vector<boost::system::error_code> errors;
};
noted_errors g_noted;

// The error is stored before it is passed on, so it is in the list before anything the inner call
// sets off. The lock is still held during that inner call, and std::mutex is not recursive, so
// inner_ must not lead back here on the same thread. The category is dereferenced and must not be
// null.
void noting_bio::set_error(int value, const boost::system::error_category* category) {
  std::lock_guard<std::mutex> lock(g_noted.mutex);
  g_noted.errors.emplace_back(value, *category);
  inner_->set_error(value, category);
}

class noting_ctrl : public http::caches_ctrl {
 public:
  // Wraps the client side and hands the upstream side back as it came, so an error set on the
  // upstream is not noted here.
  http::bio_pair make_caches(boost::asio::io_service&, boost::shared_ptr<http::arsync_bio> client,
                             boost::shared_ptr<http::arsync_bio> upstream, boost::shared_ptr<http::request>,
                             boost::shared_ptr<http::response>) override {
    return http::bio_pair(boost::make_shared<noting_bio>(client), upstream);
  }
};

class throwing_ctrl : public http::caches_ctrl {
 public:
  // Fails before any chain exists. The text of the exception is what the test looks for in the
  // log, so the two must be changed together.
  http::bio_pair make_caches(boost::asio::io_service&, boost::shared_ptr<http::arsync_bio>,
                             boost::shared_ptr<http::arsync_bio>, boost::shared_ptr<http::request>,
                             boost::shared_ptr<http::response>) override {
    throw std::runtime_error("no chain today");
  }
};

// A serving layer in the remote chain: takes every request and answers
// with a fixed reply, as a cache that holds the key does.
class serving_bio : public http::arsync_bio {
 public:
  // Keeps a reference to the io_service, which must therefore outlive this object, but owns its
  // copy of the reply.
  serving_bio(boost::asio::io_service& io, std::string reply) : io_(io), reply_(std::move(reply)) {}
  // Hands out the reply piece by piece. kOk is 67 bytes, so reads of 50 get 50, then 17, then 0
  // with eof. A read with n of 0 also reports eof, even when bytes are left.
  void read(char* data, unsigned n, http::io_handler h) override {
    const unsigned take = std::min<unsigned>(n, static_cast<unsigned>(reply_.size() - offset_));
    std::copy_n(reply_.data() + offset_, take, data);
    offset_ += take;
    const auto error = take == 0 ? boost::system::error_code(boost::asio::error::eof) : boost::system::error_code();
    // The handler is posted, not called here, so it runs after read() has returned. A handler that
    // starts the next read at once then neither nests deeper with each piece nor re-enters its
    // caller.
    io_.post([h, error, take] { h(http::io_over_evt(error, take)); });
  }
  // Drops the request bytes but reports all n as written, so the sender goes on to read the reply
  // as if an upstream had taken the request.
  void write(const char*, unsigned n, http::io_handler h) override {
    io_.post([h, n] { h(http::io_over_evt(boost::system::error_code(), n)); });
  }

 private:
  boost::asio::io_service& io_;
  std::string reply_;
  std::size_t offset_ = 0;
};

class serving_ctrl : public http::caches_ctrl {
 public:
  // The upstream it is given is left unused and serving_bio takes its place, so whatever the proxy
  // writes to or reads from the remote side ends in the canned reply.
  http::bio_pair make_caches(boost::asio::io_service& io, boost::shared_ptr<http::arsync_bio> client,
                             boost::shared_ptr<http::arsync_bio>, boost::shared_ptr<http::request>,
                             boost::shared_ptr<http::response>) override {
    return http::bio_pair(client, boost::make_shared<serving_bio>(io, kOk));
  }
};

TEST(proxy_server, exchange_a_serving_layer_takes_resolves_nothing_and_connects_nowhere) {
  shared_lines log(log_def::main_log);
  // The origin would answer 500, so a request that slipped past the serving layer would show in
  // the answer as well as in the connection count.
  scripted_origin origin({{"HTTP/1.1 500 Wrong\r\nContent-Length: 0\r\n\r\n"}});
  running_proxy proxy(http::strategy_pair(boost::make_shared<serving_ctrl>(), boost::make_shared<http::not_catch>()));
  bool closed = false;
  EXPECT_EQ(round_trip(proxy.port(), "GET /c HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n", &closed), kOk);
  EXPECT_TRUE(closed);
  // The release line is awaited first because the two counts after it expect nothing: checked
  // earlier, they could pass just because the connection had not got that far.
  EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1);
  EXPECT_EQ(log.count("resolver:"), 0);
  EXPECT_EQ(log.count("connect to remote host"), 0);
  EXPECT_EQ(origin.connections(), 0u);
}

TEST(proxy_server, get_is_forwarded_with_the_head_rewritten_and_the_reply_passed_unchanged) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  running_proxy proxy;
  bool closed = false;
  const std::string answer = round_trip(proxy.port(),
                                        "GET http://" + origin.host() + "/a/b?c=1 HTTP/1.1\r\nHost: " + origin.host() +
                                            "\r\nProxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n",
                                        &closed);
  EXPECT_EQ(answer, kOk);
  EXPECT_TRUE(closed);
  ASSERT_EQ(origin.received().size(), 1u);
  // Three things change in the head: the absolute URL becomes the path with its query,
  // Proxy-Connection becomes Connection, and the Via entry is added. The Accept line must come
  // through as sent.
  EXPECT_EQ(origin.received()[0], with_via("GET /a/b?c=1 HTTP/1.1\r\nHost: " + origin.host() +
                                           "\r\nConnection: keep-alive\r\nAccept: */*\r\n\r\n"));
}

TEST(proxy_server, post_is_forwarded_as_the_rewritten_head_and_the_body) {
  scripted_origin origin({{"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"}});
  running_proxy proxy;
  const std::string body(20000, 'b');
  const std::string answer =
      round_trip(proxy.port(), "POST http://" + origin.host() + "/up HTTP/1.1\r\nHost: " + origin.host() +
                                   "\r\nContent-Length: 20000\r\n\r\n" + body);
  EXPECT_EQ(answer, "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok");
  ASSERT_EQ(origin.received().size(), 1u);
  EXPECT_EQ(origin.received()[0],
            with_via("POST /up HTTP/1.1\r\nHost: " + origin.host() + "\r\nContent-Length: 20000\r\n\r\n" + body));
}

TEST(proxy_server, one_exchange_per_connection_even_when_both_sides_ask_keep_alive) {
  scripted_origin origin({{kOk}});
  origin.read_until_idle_ms = 300;
  running_proxy proxy;
  // Two copies of this request are sent in one go, so the second is already on its way while the
  // first is being served. What the origin received must equal one copy, so bytes of the second
  // that leaked upstream would fail the comparison.
  const std::string one = "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\nConnection: keep-alive\r\n\r\n";
  bool closed = false;
  const std::string answer = round_trip(proxy.port(), one + one, &closed);
  EXPECT_EQ(answer, kOk);
  EXPECT_TRUE(closed);
  ASSERT_EQ(origin.connections(), 1u);
  EXPECT_EQ(origin.received()[0], with_via(one));
}

TEST(proxy_server, client_closing_mid_request_gives_one_error_line_and_no_response_phase) {
  shared_lines log(log_def::main_log);
  auto stg = boost::make_shared<noting_catch>(true);
  scripted_origin origin({{kOk}});
  running_proxy proxy(with_catch(stg));
  const int fd = connect_loopback(proxy.port());
  // The text stops inside a header name, with no blank line, so the proxy cannot take the head as
  // complete.
  send_all(fd, "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\nAcc");
  // Closing before the connection has started would test a different case, a client that is gone
  // by the time it is accepted; hence the wait.
  log.wait_for("start........... ");
  ::close(fd);
  EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1);
  EXPECT_EQ(log.count("connection has error: "), 1);
  EXPECT_EQ(log.count("pase response start"), 0);
  EXPECT_EQ(stg->caught, 0);
  EXPECT_EQ(origin.connections(), 0u);
}

TEST(proxy_server, captured_exchange_whose_response_breaks_reaches_proc_catch_once_with_the_part_read) {
  shared_lines log(log_def::main_log);
  auto stg = boost::make_shared<noting_catch>(true);
  // The body is kept as it passes, as far as it came before the cut.
  const std::string sent(10000, 'z');
  // The head promises 20000 bytes and the origin sends 10000, so the reply ends half way and the
  // capture must hold exactly those 10000.
  scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + sent}});
  running_proxy proxy(with_catch(stg));
  round_trip(proxy.port(), "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
  // The capture is checked after the connection has been released, so that a second call to it
  // during the teardown would be counted too.
  EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1);
  EXPECT_EQ(stg->caught, 1);
  std::lock_guard<std::mutex> lock(stg->mutex);
  EXPECT_EQ(stg->response_body.size(), sent.size());
  EXPECT_TRUE(stg->response_body == sent);
  EXPECT_EQ(stg->response_status, 200);
  EXPECT_EQ(log.count("connection has error: "), 1);
}

TEST(proxy_server, proc_catch_that_throws_runs_once_and_the_connection_still_closes) {
  shared_lines log(log_def::main_log);
  auto stg = boost::make_shared<noting_catch>(true, true);
  scripted_origin origin({{kOk}});
  running_proxy proxy(with_catch(stg));
  const std::string request = "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n";
  bool closed = false;
  EXPECT_EQ(round_trip(proxy.port(), request, &closed), kOk);
  EXPECT_TRUE(closed);
  EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1);
  EXPECT_EQ(stg->caught, 1);
  // The second exchange on the same proxy shows that the exception did not stop the server: the
  // capture count goes from 1 to 2 and a second connection is released.
  EXPECT_EQ(round_trip(proxy.port(), request), kOk);
  EXPECT_EQ(log.wait_for("release connection_impl cnn count", 2), 2);
  EXPECT_EQ(stg->caught, 2);
}

TEST(proxy_server, exception_in_connection_start_closes_it_at_once) {
  shared_lines log(log_def::main_log);
  running_proxy proxy(http::strategy_pair(boost::make_shared<throwing_ctrl>(), boost::make_shared<http::not_catch>()));
  bool closed = false;
  // The address in Host is not meant to be reached: the chain throws while it is being made, so
  // the client sees a close without a single byte.
  const std::string answer = round_trip(proxy.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1);
  EXPECT_GE(log.count("no chain today"), 1);
}

TEST(proxy_server, connection_numbers_grow_by_one_from_1) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  // Read before the proxy exists, so the numbers this test's connections take all lie above it. If
  // it is 7, the three exchanges must log 8, 9 and 10.
  const int before = http::last_connection_number();
  running_proxy proxy;
  const std::string request = "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(round_trip(proxy.port(), request), kOk);
  log.wait_for("release connection_impl cnn count", 3);
  // The waiting connection of the server took the next number already.
  for (int i = 1; i <= 3; ++i) {
    // The word after the number belongs to the search text: without it, a search for 1 would also
    // match 10 or 12.
    EXPECT_EQ(log.count("cnn : " + std::to_string(before + i) + " start"), 1) << i;
  }
  // The absolute number can be checked just when no earlier test in this process has opened a
  // connection; otherwise the relative check above has to do.
  if (before == 0) {
    EXPECT_EQ(log.count("cnn : 1 start"), 1);
  }
}

TEST(proxy_server, stop_closes_open_connections_and_run_returns_within_a_second) {
  shared_lines log(log_def::main_log);
  running_proxy proxy;
  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(connect_loopback(proxy.port()));
    // A request line without the end of the head keeps the connection open and waiting, so there
    // is something for the stop to close.
    send_all(clients.back(), "GET /x HTTP/1.1\r\n");
  }
  // All three must have started before the stop; one still in the listen queue would leave no
  // error line, and the count of 3 below would fail.
  ASSERT_EQ(log.wait_for("start........... ", 3), 3);
  EXPECT_TRUE(proxy.stop_within(1000ms));
  for (int fd : clients) {
    bool closed = false;
    read_to_close(fd, 1000ms, &closed);
    EXPECT_TRUE(closed);
    ::close(fd);
  }
  EXPECT_EQ(log.count("connection has error: "), 3);
  // The acceptor is closed: nobody answers any more.
  const int late = connect_loopback(proxy.port());
  EXPECT_LT(late, 0);
  // Reached with a valid descriptor just when the check above has failed; closing it keeps that
  // failure from leaking into later tests.
  if (late >= 0) ::close(late);
}

TEST(proxy_server, idle_client_is_cut_with_timeout_by_the_second_sweep) {
  shared_lines log(log_def::main_log);
  // With a sweep every 300 ms the second one is due at about 600 ms, far inside the 3000 ms the
  // client waits for the close.
  running_proxy proxy(http::strategy_pair(boost::make_shared<noting_ctrl>(), boost::make_shared<http::not_catch>()),
                      300ms);
  const int fd = connect_loopback(proxy.port());
  bool closed = false;
  read_to_close(fd, 3000ms, &closed);
  ::close(fd);
  EXPECT_TRUE(closed);
  const auto lines = log.lines();
  std::vector<std::string> sweeps;
  for (const auto& line : lines) {
    if (line.find("check connect!") != std::string::npos) sweeps.push_back(line);
  }
  // An assert, not an expect, because the next lines index the first two entries. The first sweep
  // must count the connection without closing it, and the second must close it.
  ASSERT_GE(sweeps.size(), 2u);
  EXPECT_NE(sweeps[0].find("count: 1 while close: 0"), std::string::npos) << sweeps[0];
  EXPECT_NE(sweeps[1].find("count: 1 while close: 1"), std::string::npos) << sweeps[1];
  // The list is filled from the proxy's side, so it is read under the same lock that set_error
  // takes.
  std::lock_guard<std::mutex> lock(g_noted.mutex);
  ASSERT_FALSE(g_noted.errors.empty());
  EXPECT_EQ(g_noted.errors[0], http::make_http_error(http::timeout));
  EXPECT_EQ(g_noted.errors[0].message(), "timeout");
}

TEST(proxy_server, steadily_streaming_reply_is_not_cut_by_the_sweep) {
  shared_lines log(log_def::main_log);
  // A byte every 250 ms against a 1 s sweep: four sweeps pass, and only a
  // stall of a whole period on a busy machine could look idle.
  std::vector<origin_step> script{{"HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n", 250}};
  // With the head this makes 17 steps of 250 ms, about 4.25 s in all, so the exchange outlasts
  // several sweeps while no single gap comes near the 1 s period.
  for (int i = 0; i < 16; ++i) script.push_back({"x", 250});
  scripted_origin origin(script);
  running_proxy proxy(with_catch(boost::make_shared<http::not_catch>()), 1000ms);
  bool closed = false;
  const std::string answer =
      round_trip(proxy.port(), "GET /s HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n", &closed, 60000ms);
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + std::string(16, 'x'));
  // One sweep fewer than the four expected is accepted, since the exchange need not line up with
  // the sweep timer.
  EXPECT_GE(log.count("check connect!"), 3);
  EXPECT_EQ(log.count("while close: 1"), 0);
}

TEST(proxy_server, long_upload_is_not_cut_by_the_sweep) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  running_proxy proxy(with_catch(boost::make_shared<http::not_catch>()), 1000ms);
  const int fd = connect_loopback(proxy.port());
  send_all(fd, "POST /u HTTP/1.1\r\nHost: " + origin.host() + "\r\nContent-Length: 16\r\n\r\n");
  // For these 4 s the client is the side that sends, so the test passes just if bytes going up
  // count as activity as bytes coming down do.
  for (int i = 0; i < 16; ++i) {
    std::this_thread::sleep_for(250ms);
    send_all(fd, "u");
  }
  bool closed = false;
  EXPECT_EQ(read_to_close(fd, 60000ms, &closed), kOk);
  ::close(fd);
  EXPECT_GE(log.count("check connect!"), 3);
  EXPECT_EQ(log.count("while close: 1"), 0);
  ASSERT_EQ(origin.received().size(), 1u);
  // The last 16 bytes are compared because the body arrives after a head of some other length; the
  // head alone is longer than 16, so the subtraction cannot wrap.
  EXPECT_EQ(origin.received()[0].substr(origin.received()[0].size() - 16), std::string(16, 'u'));
}

// The highest descriptor number open in the process.
int highest_open_fd() {
  // The entries "." and ".." turn into 0 and do no harm. The directory's own descriptor is listed
  // as well, so the result may lie above what is still open after the return, which suits a caller
  // that needs an upper bound.
  int highest = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
  ::closedir(dir);
  return highest;
}

TEST(proxy_server, accepting_goes_on_after_accept_errors_logged_once) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  running_proxy proxy;
  // Made before the limit is lowered, since afterwards the process has no descriptor left for it.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit lowered = saved;
  // The limit is one more than the highest number allowed: with 20 as the highest, 21 permits 0 to
  // 20. Lowering the soft limit alone lets the process raise it again without privileges.
  lowered.rlim_cur = static_cast<rlim_t>(highest_open_fd() + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  // Fills the free numbers below the limit until dup fails. The proxy runs in this same process,
  // so its accept then finds no descriptor either.
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(proxy.port());
  // Succeeds although the proxy cannot accept, because the kernel completes the handshake and
  // keeps the connection in the listen queue.
  const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int failures = log.wait_for("accept failed: ", 1, 3000ms);
  // The accept is tried again after a pause, and fails again, unlogged but
  // for a debug line: one error line for the whole episode.
  const int retries = log.wait_for("accept failed again: ", 2, 10000ms);

  // The descriptors and the limit are given back before the first check on the results: a failing
  // ASSERT leaves the test at once, and the rest of the process would be stuck without
  // descriptors.
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(connected, 0);
  EXPECT_EQ(failures, 1);
  EXPECT_GE(retries, 2);
  EXPECT_EQ(log.wait_for("accepting again after "), 1);
  EXPECT_EQ(log.count("accept failed: "), 1);
  // This is the client that connected during the shortage, so its reply shows that the queued
  // connection was kept, not dropped.
  send_all(client, "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
  EXPECT_EQ(read_to_close(client, 5000ms), kOk);
  ::close(client);
  EXPECT_EQ(round_trip(proxy.port(), "GET /y HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"), kOk);
}

// The live connections are bounded by the setting: at the bound the proxy
// stops accepting, so further clients wait in the listen queue, and takes
// them when a connection ends. Reaching the bound is logged once per
// episode (until the live connections have fallen to half of it).
TEST(proxy_server, connections_beyond_the_bound_wait_in_the_listen_queue) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  ::setenv("VELMORA_SETTING_PROXY_MAX_CONNECTIONS", "4", 1);
  // The variable is in the environment just while this proxy is constructed, so proxies made by
  // later tests do not inherit the bound of 4.
  running_proxy proxy;
  ::unsetenv("VELMORA_SETTING_PROXY_MAX_CONNECTIONS");
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(connect_loopback(proxy.port()));
    send_all(held.back(), "GET /held HTTP/1.1\r\n");
  }
  ASSERT_EQ(log.wait_for("start........... ", 4), 4);
  // Four live: the bound. Two more wait unaccepted.
  EXPECT_EQ(log.wait_for("live connections at the bound (4)"), 1);
  const std::string request = "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n";
  // Both connects succeed with nobody accepting, since the listen queue completes them; the
  // requests sent next wait in the socket buffers.
  const int waiting[] = {connect_loopback(proxy.port()), connect_loopback(proxy.port())};
  for (int fd : waiting) {
    ASSERT_GE(fd, 0);
    send_all(fd, request);
  }
  // One ends: a waiting client is taken; when it has been served, the other.
  ::close(held[0]);
  for (int fd : waiting) {
    bool closed = false;
    EXPECT_EQ(read_to_close(fd, 60000ms, &closed), kOk);
    EXPECT_TRUE(closed);
    ::close(fd);
  }
  // Each waiting client was accepted only once another connection had
  // closed: never more than four live.
  const std::vector<std::string> lines = log.lines();
  int starts = 0;
  int closes = 0;
  for (const std::string& line : lines) {
    if (line.find(" closed  count:") != std::string::npos) ++closes;
    // Starts are counted in log order and checked from the fifth on: the fifth needs at least one
    // close before it, the sixth at least two.
    if (line.find("start........... ") != std::string::npos && ++starts > 4) {
      EXPECT_GE(closes, starts - 4) << line;
    }
  }
  EXPECT_EQ(starts, 6);
  // The bound is reached again each time a waiting client is taken, but the count has moved
  // between 4 and 3 and not down to 2, half the bound, so no second line is due.
  EXPECT_EQ(log.count("live connections at the bound"), 1);
  // Starts at 1 because held[0] is closed already, and its number may since belong to another
  // descriptor.
  for (std::size_t i = 1; i < held.size(); ++i) ::close(held[i]);
}

TEST(proxy_server, request_to_the_proxys_own_address_is_refused) {
  for (const char* address : {"127.0.0.1", "0.0.0.0"}) {
    shared_lines log(log_def::main_log);
    running_proxy proxy;
    const std::string own = address + (":" + std::to_string(proxy.port()));
    bool closed = false;
    const std::string answer = round_trip(proxy.port(), "GET /loop HTTP/1.1\r\nHost: " + own + "\r\n\r\n", &closed);
    EXPECT_EQ(answer.compare(0, 26, "HTTP/1.1 400 Bad Request\r\n"), 0) << own << answer;
    EXPECT_TRUE(closed) << own;
    EXPECT_EQ(log.wait_for("release connection_impl cnn count"), 1) << own;
    EXPECT_EQ(log.count("refused to connect to the proxy itself"), 1) << own;
    // A proxy that had connected to itself would have accepted a second connection and logged a
    // second start.
    EXPECT_EQ(log.count("start........... "), 1) << own;
    EXPECT_EQ(log.count("connection has error: refused target"), 1) << own;
  }
}

// The same address written as an IPv4-mapped IPv6 address, in the Host
// line or the URL, or a name that resolves to one: one connection, one 400,
// no loop; and the proxy still serves a plain request afterwards.
TEST(proxy_server, request_to_the_proxy_itself_by_a_mapped_address_or_a_name_is_refused) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  running_proxy proxy(http::strategy_pair(), std::chrono::seconds(300), {{"loop.test", "::ffff:127.0.0.1"}});
  const std::string port = std::to_string(proxy.port());
  const std::string rows[] = {
      "GET /loop HTTP/1.1\r\nHost: [::ffff:127.0.0.1]:" + port + "\r\n\r\n",
      "GET /loop HTTP/1.1\r\nHost: [::ffff:7f00:1]:" + port + "\r\n\r\n",
      "GET http://[::ffff:127.0.0.1]:" + port + "/loop HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET http://[::FFFF:7F00:1]:" + port + "/loop HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /loop HTTP/1.1\r\nHost: loop.test:" + port + "\r\n\r\n",
  };
  // One proxy and one log serve all rows, so the expected counts add up: after the third row there
  // must be three of each line, and a loop would push the starts ahead.
  int n = 0;
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    ++n;
    bool closed = false;
    const std::string answer = round_trip(proxy.port(), row, &closed);
    EXPECT_EQ(answer.compare(0, 26, "HTTP/1.1 400 Bad Request\r\n"), 0) << answer;
    EXPECT_TRUE(closed);
    EXPECT_EQ(log.wait_for("release connection_impl cnn count", n), n);
    EXPECT_EQ(log.count("refused to connect to the proxy itself"), n);
    EXPECT_EQ(log.count("start........... "), n);
  }
  // The origin listens on the loopback address too, so this passes just if the refusal looks at
  // the port and not at the address alone.
  EXPECT_EQ(round_trip(proxy.port(), "GET /x HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"), kOk);
}

// The second guard, whatever the address: every forwarded request carries
// this process's Via entry after those it came with, and a request that
// carries it already is refused before anything goes on. Here a request
// passes through two proxies of one process, whose entry is the same: the
// second refuses it and the first passes the refusal on.
TEST(proxy_server, forwarded_request_carries_the_via_entry_and_one_that_has_it_is_refused) {
  shared_lines data(log_def::data_log);
  scripted_origin origin({{kOk}});
  running_proxy first;
  running_proxy second;
  const std::string entry = "1.1 " + http::via_pseudonym();

  EXPECT_EQ(round_trip(first.port(), "GET /v HTTP/1.1\r\nHost: " + origin.host() + "\r\nVia: 1.0 upstream-cache\r\n\r\n"),
            kOk);
  ASSERT_EQ(origin.connections(), 1u);
  // The entry that came with the request stays first and unchanged, and the proxy's own follows on
  // a line of its own.
  EXPECT_EQ(origin.received()[0], "GET /v HTTP/1.1\r\nHost: " + origin.host() +
                                      "\r\nVia: 1.0 upstream-cache\r\nVia: " + entry + "\r\n\r\n");

  // The first row carries the entry as the proxy writes it, the second hides it in a list under a
  // lower-case name with a comment after it. The third has none: the first proxy adds it and the
  // second finds it.
  const std::string requests[] = {
      "GET /v HTTP/1.1\r\nHost: " + origin.host() + "\r\nVia: " + entry + "\r\n\r\n",
      "GET /v HTTP/1.1\r\nHost: " + origin.host() + "\r\nvia: 1.0 a, 1.1 " + http::via_pseudonym() + " (x)\r\n\r\n",
      "GET /v HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(second.port()) + "\r\n\r\n",
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    bool closed = false;
    const std::string answer = round_trip(first.port(), request, &closed);
    EXPECT_EQ(answer.compare(0, 26, "HTTP/1.1 400 Bad Request\r\n"), 0) << answer;
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(data.wait_for("refused: the request has passed through this proxy", 3), 3);
  // Still the one connection from the plain request above, so none of the three refused requests
  // got to the origin.
  EXPECT_EQ(origin.connections(), 1u);
}

// The proxy carries plain HTTP only: a tunnel request is answered by the
// proxy itself and goes nowhere, whichever server its target or its Host
// names.
TEST(proxy_server, connect_is_answered_501_and_never_forwarded) {
  shared_lines log(log_def::main_log);
  scripted_origin origin({{kOk}});
  scripted_origin other({{kOk}});
  running_proxy proxy;
  // The rows cover a Host that agrees with the target, one that names another server, none at all
  // under HTTP/1.0, and a request with a body.
  const std::string requests[] = {
      "CONNECT " + origin.host() + " HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n",
      "CONNECT " + origin.host() + " HTTP/1.1\r\nHost: " + other.host() + "\r\n\r\n",
      "CONNECT " + origin.host() + " HTTP/1.0\r\n\r\n",
      "CONNECT " + origin.host() + " HTTP/1.1\r\nHost: " + origin.host() + "\r\nContent-Length: 3\r\n\r\nabc",
  };
  int n = 0;
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    bool closed = false;
    const std::string answer = round_trip(proxy.port(), request, &closed);
    EXPECT_EQ(answer.compare(0, 30, "HTTP/1.1 501 Not Implemented\r\n"), 0) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    // The body starts 4 bytes after the blank line is found, so the size less this offset is the
    // true body length, which the Content-Length line must state.
    const std::size_t body = answer.find("\r\n\r\n") + 4;
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(answer.size() - body) + "\r\n"), std::string::npos);
    EXPECT_TRUE(closed);
    EXPECT_EQ(log.wait_for("answered 501", ++n), n);
  }
  EXPECT_EQ(origin.connections(), 0u);
  EXPECT_EQ(other.connections(), 0u);
  EXPECT_EQ(log.count("resolver:"), 0);
}

TEST(proxy_server, ports_outside_1_to_65535_are_refused) {
  shared_lines log(log_def::main_log);
  shared_lines data(log_def::data_log);
  running_proxy proxy;
  // The values just below and just above the valid range, and a negative one. Cut to 16 bits,
  // 65536 would become 0, so the range has to be checked before the number is narrowed.
  const char* hosts[] = {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:-5"};
  for (const char* host : hosts) {
    bool closed = false;
    const std::string answer =
        round_trip(proxy.port(), std::string("GET / HTTP/1.1\r\nHost: ") + host + "\r\n\r\n", &closed);
    EXPECT_EQ(answer.compare(0, 26, "HTTP/1.1 400 Bad Request\r\n"), 0) << host << answer;
    EXPECT_TRUE(closed) << host;
  }
  EXPECT_EQ(data.wait_for("refused: Host is not a host and port", 3), 3);
  EXPECT_EQ(log.wait_for("connection has error: parse error", 3), 3);
  EXPECT_EQ(log.count("resolver:"), 0);
}

struct bodiless_case {
  const char* method;
  const char* reply_head;
};

TEST(proxy_server, head_204_and_304_replies_end_with_their_head) {
  // Each head announces 100 bytes that are not sent. A proxy that went by the length would wait
  // for them; the method in the first case and the status in the other two say that no body
  // follows.
  const bodiless_case cases[] = {
      {"HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
      {"GET", "HTTP/1.1 204 No Content\r\nContent-Length: 100\r\n\r\n"},
      {"GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // The origin keeps its side open: only the head can end the reply.
    scripted_origin origin({{c.reply_head}}, true);
    running_proxy proxy;
    bool closed = false;
    const std::string answer = round_trip(
        proxy.port(), std::string(c.method) + " /r HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n", &closed);
    EXPECT_EQ(answer, c.reply_head) << c.method;
    EXPECT_TRUE(closed) << c.reply_head;
  }
}

TEST(proxy_server, expect_100_continue_passes_the_interim_and_final_reply) {
  scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  origin.continue_after_head();
  running_proxy proxy;
  const std::string head =
      "POST /c HTTP/1.1\r\nHost: " + origin.host() + "\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n";
  // The client sends the body along with the head without waiting for the interim reply, so the
  // answer is both replies, one after the other, on one connection.
  const std::string answer = round_trip(proxy.port(), head + "data");
  EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ASSERT_EQ(origin.received().size(), 1u);
  EXPECT_EQ(origin.received()[0], with_via(head + "data"));
}

TEST(proxy_server, chunked_upload_and_chunked_reply_pass_with_their_framing) {
  const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
  // The origin keeps its side open, so the zero chunk is what must end the reply. Comparing the
  // raw text on both sides also shows that the chunks were not joined or cut anew.
  scripted_origin origin({{reply}}, true);
  running_proxy proxy;
  const std::string request = "POST /k HTTP/1.1\r\nHost: " + origin.host() +
                              "\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwiki\r\n5\r\npedia\r\n0\r\n\r\n";
  bool closed = false;
  EXPECT_EQ(round_trip(proxy.port(), request, &closed), reply);
  EXPECT_TRUE(closed);
  ASSERT_EQ(origin.received().size(), 1u);
  EXPECT_EQ(origin.received()[0], with_via(request));
}

TEST(proxy_server, server_binds_port_0_and_tells_the_port) {
  running_proxy proxy;
  EXPECT_NE(proxy.port(), 0);
  const int fd = connect_loopback(proxy.port());
  EXPECT_GE(fd, 0);
  ::close(fd);
}

TEST(proxy_server, slow_exchange_writes_three_timing_lines) {
  shared_lines timing(log_def::fps_log);
  shared_lines log(log_def::main_log);
  scripted_origin quick({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  // The pause of 250 ms puts this exchange well over the 0.1 s below which nothing is written.
  scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", 250}, {"ok"}});
  running_proxy proxy;
  // A quick exchange (0.1 s or less) writes nothing there. The proxy's
  // exchange lies within the client's round trip, so only a round trip a
  // loaded machine stretched past 0.1 s may leave the quick one's lines.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(round_trip(proxy.port(), "GET /quick HTTP/1.1\r\nHost: " + quick.host() + "\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  const bool stretched = std::chrono::steady_clock::now() - started > std::chrono::milliseconds(100);
  // Lines written while the connection ends would be in by now, so an empty timing log means that
  // none are still to come.
  log.wait_for("release connection_impl cnn count");
  if (!stretched) {
    EXPECT_TRUE(timing.lines().empty());
  }
  // Normally 0, or 1 if the quick exchange was slow enough to be logged. The totals below add it,
  // so they expect 1 line or 2, and the slow request is counted by its own path.
  const int quick_lines = timing.count("GET  : /quick");
  EXPECT_EQ(round_trip(proxy.port(), "GET /slow HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(timing.wait_for("resp state: 200 use time: ", 1 + quick_lines), 1 + quick_lines);
  EXPECT_EQ(timing.count("closed  count:"), 1 + quick_lines);
  EXPECT_EQ(timing.count("GET  : /slow"), 1);
}

}  // namespace
}  // namespace http_test
