// The farm window's local proxy: its port, its one worker, the session
// proxy set once, and stopping that joins the worker and lets the farm
// rules finish. Threaded (the proxy serves on its own worker, the rules on
// theirs), so ThreadSanitizer runs it too.
#include "browser/seer_ctrl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/make_shared.hpp>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "browser/tarvin_catch.h"
#include "browser/tarvin_env.h"
#include "http/not_catch.h"
#include "platform/webctl/web_session.h"
#include "tests/browser/browser_test_env.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"

namespace {

// Counts what it is asked; wants every exchange.
struct counting_catch : http::catch_stg {
  std::atomic<int> asked{0};
  std::atomic<int> caught{0};
  bool cacu_need(boost::shared_ptr<http::request>) override {
    ++asked;
    return true;
  }
  void proc_catch(boost::shared_ptr<http::request>, boost::shared_ptr<http::response>) override { ++caught; }
};

// One GET through the proxy at `port`; the status line.
std::string get_through(unsigned short port, const std::string& url) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  const std::string host = url.substr(7, url.find('/', 7) - 7);
  const std::string request = "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  std::string reply;
  boost::system::error_code error;
  char piece[4096];
  for (;;) {
    const size_t got = socket.read_some(asio::buffer(piece), error);
    reply.append(piece, got);
    if (error) break;
  }
  return reply.substr(0, reply.find("\r\n"));
}

// seer_ctrl is one per process: one test walks its whole life.
TEST(seer_ctrl, listens_on_its_process_id_serves_with_one_worker_and_stops_joined) {
  const std::string home = std::getenv("HOME");
  browser_test::clear_published();
  browser_test::publish_conf(browser_test::wide(home + "/data"), browser_test::wide(home + "/install"));
  orvia::tarvin_env::ins()->init_start(browser_test::farm_account(L"777"), nullptr);

  orvia::seer_ctrl& seer = orvia::seer_ctrl::ins();
  // Nothing to point at before the proxy runs.
  EXPECT_FALSE(seer.set_session_proxy());
  auto catcher = boost::make_shared<counting_catch>();
  ASSERT_TRUE(seer.start_seer(catcher));
  ASSERT_TRUE(seer.created());
  if (::getpid() <= 65535) {
    EXPECT_EQ(seer.port(), static_cast<unsigned short>(::getpid()));
  } else {
    EXPECT_NE(seer.port(), 0);
  }
  EXPECT_FALSE(seer.set_session_proxy());  // created, not started
  seer.start();
  seer.start();
  EXPECT_TRUE(seer.started());
  EXPECT_TRUE(seer.set_session_proxy());
  EXPECT_EQ(platform::webctl::session_proxy(), "127.0.0.1:" + std::to_string(seer.port()));
  EXPECT_FALSE(seer.set_session_proxy());  // once only

  test_support::http_test_server origin;
  origin.route("/cgi-bin/x", test_support::http_reply::text(200, "ok"));
  EXPECT_EQ(get_through(seer.port(), origin.url("/cgi-bin/x")), "HTTP/1.1 200 OK");
  EXPECT_EQ(origin.hits("/cgi-bin/x"), 1u);
  EXPECT_EQ(catcher->asked.load(), 1);

  seer.stop();
  EXPECT_FALSE(seer.started());
  seer.stop();  // harmless
  // Stopped and joined: nothing listens any more.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), seer.port()}, error);
  EXPECT_TRUE(error);
}

TEST(seer_ctrl, a_taken_port_gives_a_port_the_kernel_chooses) {
  // Another program holds this process's port: the proxy still listens.
  if (::getpid() > 65535) GTEST_SKIP() << "the process id is no port here";
  const std::string home = std::getenv("HOME");
  browser_test::clear_published();
  browser_test::publish_conf(browser_test::wide(home + "/data"), browser_test::wide(home + "/install"));
  orvia::tarvin_env::ins()->init_start(browser_test::farm_account(L"778"), nullptr);
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io);
  boost::system::error_code error;
  holder.open(boost::asio::ip::tcp::v4());
  holder.bind({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(::getpid())}, error);
  if (error) GTEST_SKIP() << "the port is taken already";
  holder.listen();
  // The engine refuses the taken port...
  EXPECT_THROW(orvia::proxy_svc("127.0.0.1", orvia::seer_ctrl::pid_port(), boost::make_shared<http::not_catch>()),
               boost::system::system_error);
  // ...and the browser's proxy takes one the kernel chooses.
  orvia::seer_ctrl& seer = orvia::seer_ctrl::ins();
  if (seer.created()) GTEST_SKIP() << "the process's proxy runs already";
  ASSERT_TRUE(seer.start_seer(boost::make_shared<http::not_catch>()));
  EXPECT_NE(seer.port(), 0);
  EXPECT_NE(seer.port(), static_cast<unsigned short>(::getpid()));
  seer.start();
  EXPECT_TRUE(seer.set_session_proxy());
  EXPECT_EQ(platform::webctl::session_proxy(), "127.0.0.1:" + std::to_string(seer.port()));
  seer.stop();
}

// A farm rule that handles every exchange, but none until the test opens
// its gate.
struct gated_rule : orvia::catch_rule {
  bool match(boost::shared_ptr<http::request>) override { return true; }
  void handle(boost::shared_ptr<http::request>, boost::shared_ptr<http::response>) override {
    std::unique_lock<std::mutex> hold(mutex);
    opened.wait(hold, [this] { return open; });
    ++handled;
  }
  void open_gate() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      open = true;
    }
    opened.notify_all();
  }
  int handled_now() {
    std::lock_guard<std::mutex> hold(mutex);
    return handled;
  }

  std::mutex mutex;  // guards open and handled
  std::condition_variable opened;
  bool open = false;
  int handled = 0;
};

bool listens(unsigned short port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, error);
  return !error;
}

TEST(seer_ctrl, stopping_the_proxy_returns_once_the_rules_have_handled_every_exchange_handed_to_them) {
  const std::string home = std::getenv("HOME");
  browser_test::clear_published();
  browser_test::publish_conf(browser_test::wide(home + "/data"), browser_test::wide(home + "/install"));
  orvia::tarvin_env::ins()->init_start(browser_test::farm_account(L"779"), nullptr);
  std::filesystem::create_directories(home + "/data/logs");
  auto rule = boost::make_shared<gated_rule>();
  orvia::proxy_svc proxy("127.0.0.1", "0", boost::make_shared<orvia::tarvin_catch>(orvia::catch_rule_list{rule}));
  // Whatever fails below, the rules are let go before the proxy goes.
  const std::shared_ptr<void> open_at_end(nullptr, [&rule](void*) { rule->open_gate(); });
  proxy.start();
  test_support::http_test_server origin;
  origin.route("/cgi-bin/x", test_support::http_reply::text(200, "ok"));
  // Five exchanges handed to the rules (each target is logged when the
  // proxy wants it and again when it hands it over): the first waits at the
  // gate, the others in the rules' queue.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(get_through(proxy.port(), origin.url("/cgi-bin/x?n=" + std::to_string(i))), "HTTP/1.1 200 OK");
  }
  const std::string data_log = home + "/data/logs/seer_data.log";
  const auto handed = [&] { return test_support::count_of(test_support::read_file(data_log), "catch data: "); };
  for (int waited = 0; handed() < 10 && waited < 60000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(handed(), 10) << test_support::read_file(data_log);

  int handled_when_stopped = -1;
  std::thread stopping([&] {
    proxy.stop();
    handled_when_stopped = rule->handled_now();
  });
  // Once the proxy no longer listens, its worker is gone; only then may the
  // rules go on.
  for (int waited = 0; listens(proxy.port()) && waited < 60000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(listens(proxy.port()));
  rule->open_gate();
  stopping.join();
  EXPECT_EQ(handled_when_stopped, 5);
  EXPECT_EQ(rule->handled_now(), 5);
}

}  // namespace
