// The local proxy's listening side: owns the I/O service on which every
// socket, timer and handler of the proxy runs, accepts clients on one
// address and port and hands each to the connection manager, giving every
// connection the cache controller and capture strategy it was built with.
//
//   http::server proxy("127.0.0.1", "0", "", {caches, catcher});
//   std::thread io([&] { proxy.run(); });
//   ... clients use 127.0.0.1:proxy.port() ...
//   proxy.stop();  // any thread; run() returns once the connections close
//   io.join();
//
// Accept errors are logged and accepting goes on (after a short pause when
// the process is out of descriptors). Nothing a handler throws leaves run():
// it is logged and the loop goes on. One thread runs run(); stop() may be
// called from any thread; nothing else is thread-safe.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <string>

#include "http/connection.h"
#include "http/connection_manager.h"

namespace http {

class server {
 public:
  // Resolves (address, port) (a port "0" lets the system choose), listens
  // there and arms the sweep every `sweep_period`. The request's time
  // bounds come from the settings (request_bounds.h), read here once; the
  // manager checks them (and the lingering closes' bound) a quarter of the
  // shortest of them apart.
  // `unused` is accepted and ignored. Throws boost::system::system_error
  // when resolving, opening, binding or listening fails.
  server(const std::string& address, const std::string& port, const std::string& unused, strategy_pair stgs,
         std::chrono::steady_clock::duration sweep_period = std::chrono::seconds(300));
  ~server();
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  // Runs the I/O service on the calling thread until stop() has closed
  // everything.
  void run();
  // Stops accepting and closes every connection. Any thread; idempotent.
  void stop();

  // The port the server listens on.
  unsigned short port() const { return own_.port(); }
  const boost::asio::ip::tcp::endpoint& endpoint() const { return own_; }
  boost::asio::io_service& io() { return io_; }

  // Replaces how the upstream side looks host names up (the system's
  // resolver unless replaced; numeric addresses need no look-up). Before
  // run() only: tests answer names that the system does not know.
  void set_name_lookup(name_lookup lookup) { lookup_ = std::move(lookup); }

  void handle_accept(const boost::system::error_code& error);
  void handle_stop();

 private:
  void start_accept();
  connection_ptr make_connection();

  boost::asio::io_service io_;  // run by one thread
  request_bounds bounds_;  // from the settings, once
  boost::asio::ip::tcp::acceptor acceptor_;
  connection_manager manager_;
  boost::asio::ip::tcp::resolver resolver_;
  name_lookup lookup_;
  boost::asio::ip::tcp::endpoint own_;
  connection_ptr new_connection_;
  strategy_pair stgs_;
  boost::asio::steady_timer backoff_;  // the pause before accepting again
};

}  // namespace http
