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
// The live connections (lingering closes included) are bounded: at the
// bound the server stops accepting, so that new clients wait in the listen
// queue, and accepts again as soon as one has left. The bound is the
// setting "proxy_max_connections", at most an eighth of the process's
// descriptor limit (a connection holds up to four: client, upstream, a
// cache file and its lock). Reaching it is logged once per episode, which
// ends when the live connections have fallen to half the bound.
//
// A failed accept is tried again after a pause (100 ms when the process is
// out of descriptors or memory, else 1 ms); the first failure of an episode
// is logged ("accept failed: "), the others only at debug level, and the
// first accept that succeeds again ends the episode ("accepting again
// after " and the count). Nothing a handler throws leaves run(): it is
// logged and the loop goes on. One thread runs run(); stop() may be called
// from any thread; nothing else is thread-safe.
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
  // The most live connections it keeps.
  std::size_t max_connections() const { return max_live_; }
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
  // Accepts again when the server waits at the bound and there is room.
  void room_made();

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
  std::size_t max_live_;
  bool at_bound_ = false;        // not accepting: the live connections are at the bound
  bool bound_episode_ = false;   // the bound was reached and logged; not yet back at half
  unsigned failed_accepts_ = 0;  // of the present episode of failed accepts
};

}  // namespace http
