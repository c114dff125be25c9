// One accepted client connection and the state of its one exchange.
//
// http::connection is what the connection manager holds; it owns its state,
// http::connection_impl: the client and upstream sockets, the chain heads
// the cache controller built around them, and the exchange (trans_http).
// Exactly one exchange runs per connection; then both sockets are closed,
// whatever either side asked about keep-alive.
//
// The request must come in time (request_bounds.h): a connection whose head
// is not whole within the head bound, or whose body pauses longer than the
// idle bound, is closed from outside as the sweep closes an idle one. The
// connection arms no timer for it: the manager's periodic check of the
// bounds asks each connection (check_request).
// When the exchange ends by itself, the client socket is not closed at
// once but handed to a lingering_close (lingering_close.h), so the client
// can read the whole reply whatever it still sends; unless the client has
// said it sends nothing more ("Connection: close") and nothing of it waits
// unread, when the socket is closed at once.
//
// The exchange's `done` holds a shared pointer to its connection, so a
// connection lives on after the manager has let it go, until its posted
// release_impl drops the state. Everything runs on the proxy's I/O thread;
// only the two process-wide counters are atomic.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <utility>

#include "http/caches_ctrl.h"
#include "http/catch_stg.h"
#include "http/request_bounds.h"
#include "http/socket_bio.h"
#include "http/trans_http.h"

namespace http {

class connection_manager;

// The pair of per-server strategies every connection is given.
typedef std::pair<boost::shared_ptr<caches_ctrl>, boost::shared_ptr<catch_stg>> strategy_pair;

class connection_impl {
 public:
  // Takes the next connection number (the first connection of the process
  // is 1). `own` is the proxy's listening address, which the upstream side
  // refuses to connect to. `lookup` finds the upstream server's addresses
  // and must outlive the state.
  connection_impl(boost::asio::io_service& io, const name_lookup& lookup,
                  const boost::asio::ip::tcp::endpoint& own);
  ~connection_impl();
  connection_impl(const connection_impl&) = delete;
  connection_impl& operator=(const connection_impl&) = delete;

  // Builds both channels and the chain, then starts the exchange. Throws what
  // the cache controller throws.
  void start(step_function done, const strategy_pair& stgs);
  // Hands a set error to both heads (operation_aborted when the exchange
  // has not ended well and no error is given), closes both sockets (errors logged,
  // never thrown) and writes the closing lines. With `keep_client`, an
  // open client socket is moved there instead of being closed. May run
  // more than once.
  void stop(const boost::system::error_code& error, boost::asio::ip::tcp::socket* keep_client = nullptr);

  boost::asio::ip::tcp::socket& client_socket() { return client_socket_; }
  int cnn() const { return cnn_; }
  trans_http& trans() { return *trans_; }
  // True once stop has run.
  bool stopped() const { return stopped_; }

 private:
  boost::asio::ip::tcp::socket client_socket_;
  boost::asio::ip::tcp::socket upstream_socket_;
  int cnn_;
  const name_lookup& lookup_;
  std::chrono::steady_clock::time_point start_time_;
  boost::shared_ptr<arsync_bio> local_;
  boost::shared_ptr<arsync_bio> remote_;
  boost::shared_ptr<socket_bio> upstream_bio_;
  boost::asio::io_service& io_;
  boost::asio::ip::tcp::endpoint own_;
  boost::shared_ptr<trans_http> trans_;
  bool aborted_;  // the heads were given an error
  bool stopped_;  // stop has run
};

class connection : public boost::enable_shared_from_this<connection> {
 public:
  // The manager, the I/O service and the look-up must outlive the
  // connection.
  connection(boost::asio::io_service& io, const name_lookup& lookup, connection_manager& manager,
             strategy_pair stgs, const boost::asio::ip::tcp::endpoint& own,
             const request_bounds& bounds = request_bounds());
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  // The socket the acceptor accepts into.
  boost::asio::ip::tcp::socket& socket() { return impl_->client_socket(); }

  // Starts the exchange (guarded: a failure to set it up is logged and the
  // connection closed at once).
  void start();
  // Closes the connection from outside (sweep, server stop, a broken time
  // bound).
  void stop(const boost::system::error_code& error);
  // Closes the connection as its exchange ends, but moves an open client
  // socket into `keep_client` rather than closing it.
  void stop_keeping_client(const boost::system::error_code& error, boost::asio::ip::tcp::socket& keep_client);
  // The exchange's end: logs a set error ("connection has error: "), takes
  // the connection out of the manager, closes it (the client socket
  // lingering) and posts release_impl.
  void close(const boost::system::error_code& error);
  // Drops the state: the exchange, the machines and the chain go with it.
  void release_impl();

  // The exchange's watched machine; null once the state is released.
  walle_base* watched_machine() { return impl_ ? impl_->trans().watched_machine() : nullptr; }
  // The exchange's client_done_sending (trans_http.h); false once the state
  // is released.
  bool client_done_sending() { return impl_ && impl_->trans().client_done_sending(); }
  // The connection's number; 0 once the state is released.
  int cnn() const { return impl_ ? impl_->cnn() : 0; }

  // Closes the connection with timeout (through the manager, the broken
  // bound logged) when at `now` its request has broken a bound; nothing
  // once the request phase is over or the connection stopped.
  void check_request(std::chrono::steady_clock::time_point now);

 private:

  strategy_pair stgs_;
  boost::shared_ptr<connection_impl> impl_;
  connection_manager& manager_;
  boost::asio::io_service& io_;
  request_bounds bounds_;
  std::chrono::steady_clock::time_point started_;  // start ran
};

typedef boost::shared_ptr<connection> connection_ptr;

// The number of connection states alive in the process.
int live_connection_states();
// The number the last connection of the process was given (0 before the
// first).
int last_connection_number();

}  // namespace http
