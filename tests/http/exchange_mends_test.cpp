// Mends of the exchange's plumbing (channels and the machines' handlers),
// each pinned by a test named for the behaviour that holds.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "http/http_error.h"
#include "http/requ_walle.h"
#include "http/resp_walle.h"
#include "http/socket_bio.h"
#include "tests/http/script_bio.h"
#include "tests/http/walle_test_kit.h"

namespace {

using boost::asio::ip::tcp;

// A channel that completes every write inside the call that starts it, with
// `error` (then no byte moved) or with success.
class at_once_bio : public http::arsync_bio {
 public:
  explicit at_once_bio(boost::system::error_code error) : error_(error) {}
  void read(char*, unsigned, http::io_handler handler) override {
    handler(http::io_over_evt(boost::asio::error::eof, 0));
  }
  void write(const char* data, unsigned length, http::io_handler handler) override {
    ++writes;
    if (!error_) written.append(data, length);
    handler(http::io_over_evt(error_, error_ ? 0 : length));
  }
  int writes = 0;
  std::string written;

 private:
  boost::system::error_code error_;
};

struct ending {
  int completions = 0;
  boost::system::error_code error;  // the first completion's
};

// Runs the I/O service until it has no work; a machine that spins never
// gives it back, which is reported and ends the test binary (the spinning
// thread cannot be stopped).
void run_bounded(boost::asio::io_service& io) {
  auto ran = std::async(std::launch::async, [&io] { io.run(); });
  if (ran.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "the machine never gave the I/O service back: it spins\n");
    std::fflush(stderr);
    std::_Exit(3);
  }
  ran.get();
}

http::completion_function note_into(ending& out) {
  return [&out](const boost::system::error_code& e) {
    if (out.completions++ == 0) out.error = e;
  };
}

// Runs a request machine on `io` over `request` to its end, its writes
// going to `upstream`.
ending run_request_into(boost::asio::io_service& io, const std::string& request, http::arsync_bio& upstream) {
  http_test::script_bio client(io, request);
  http::requ::requ_walle machine(io);
  ending out;
  machine.start(client.reader(),
                [&](char* data, unsigned n, http::io_handler h) { upstream.write(data, n, std::move(h)); },
                boost::make_shared<http::request>(), note_into(out), boost::shared_ptr<http::catch_unit>());
  run_bounded(io);
  return out;
}

TEST(exchange_mends, write_after_shut_completes_as_aborted_through_the_io_service) {
  boost::asio::io_service io;
  tcp::socket socket(io);
  http::socket_bio upstream(&socket, false);
  upstream.shut();
  bool called = false;
  boost::system::error_code error;
  upstream.write("GET / HTTP/1.1\r\n\r\n", 18, [&](const http::io_over_evt& e) {
    called = true;
    error = e.error;
  });
  EXPECT_FALSE(called);
  io.run();
  EXPECT_TRUE(called);
  EXPECT_EQ(error, boost::asio::error::operation_aborted);
}

TEST(exchange_mends, channel_completing_inside_the_call_ends_the_exchange_once) {
  const std::string request = "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  const boost::system::error_code aborted = boost::asio::error::operation_aborted;
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "writes fail at once" : "writes succeed at once");
    const boost::system::error_code outcome = fails ? aborted : boost::system::error_code();
    {
      boost::asio::io_service io;
      at_once_bio upstream(outcome);
      const ending out = run_request_into(io, request, upstream);
      EXPECT_EQ(out.completions, 1);
      EXPECT_EQ(out.error, outcome);
      EXPECT_EQ(upstream.writes, fails ? 1 : 2);
      if (!fails) {
        EXPECT_EQ(upstream.written, http_test::with_via(request));
      }
    }
    {
      boost::asio::io_service io;
      http_test::script_bio origin(io, reply);
      at_once_bio client(outcome);
      http::resp::resp_walle machine(io);
      ending out;
      machine.start(origin.reader(),
                    [&](char* data, unsigned n, http::io_handler h) { client.write(data, n, std::move(h)); },
                    boost::make_shared<http::response>(), note_into(out),
                    boost::make_shared<http::catch_unit>(boost::shared_ptr<http::catch_stg>()));
      run_bounded(io);
      EXPECT_EQ(out.completions, 1);
      EXPECT_EQ(out.error, outcome);
      if (!fails) {
        EXPECT_EQ(client.written, reply);
      }
    }
  }
  // The channel of the fault: the upstream side after its connection was
  // shut, its resolution never started.
  boost::asio::io_service io;
  tcp::socket socket(io);
  http::socket_bio upstream(&socket, false);
  upstream.shut();
  const ending out = run_request_into(io, request, upstream);
  EXPECT_EQ(out.completions, 1);
  EXPECT_EQ(out.error, aborted);
}

}  // namespace
