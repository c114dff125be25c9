// The byte channel over a TCP socket: the client side of an exchange (the
// accepted socket, connected from the start) or the upstream side, which
// finds the origin server from the request's Host header and connects before
// its first write.
//
// Upstream side, first write: the resolver function runs, the first address
// it gives is taken with the port it wrote into `port`, the socket connects
// (TCP_NODELAY set), and the write goes on. A failed resolution is kept: that
// write and every later one fail with it at once. A failed connect is logged
// and the write then fails on the unconnected socket. An address on which
// the proxy's own listener answers (listener_address.h) is refused with
// refused_target of http_error, so a request cannot loop through the proxy.
//
// The channel never copies: read fills the caller's buffer, write sends from
// the caller's block; both must stay valid until the handler runs. The socket
// belongs to the connection state and must outlive the channel. I/O thread
// only; the handlers run from the I/O service's loop.
#pragma once

#include <boost/asio/error.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

#include "http/arsync_bio.h"
#include "http/request.h"

namespace http {

typedef boost::function<void(const boost::system::error_code&, boost::asio::ip::tcp::resolver::iterator)>
    resolve_handler;
// Starts a resolution whose completion goes to the handler.
typedef boost::function<void(resolve_handler)> resolver_function;
// Looks a host name up: the handler gets its addresses (any port) or the
// error, from the I/O service's loop, never inside the call.
typedef boost::function<void(const std::string& name, resolve_handler handler)> name_lookup;

// The system's look-up of a name through `resolver` (service "http"). The
// resolver must outlive the function.
name_lookup system_name_lookup(boost::asio::ip::tcp::resolver& resolver);

class socket_bio : public arsync_bio {
 public:
  // `socket` is borrowed; `connected` is true for the client side.
  socket_bio(boost::asio::ip::tcp::socket* socket, bool connected);
  ~socket_bio() override;
  socket_bio(const socket_bio&) = delete;
  socket_bio& operator=(const socket_bio&) = delete;

  void read(char* data, unsigned length, io_handler handler) override;
  void write(const char* data, unsigned length, io_handler handler) override;
  // Later writes go out with MSG_MORE: the kernel keeps a partly filled
  // segment until the next write fills it or the socket is shut down, so a
  // reply at hand leaves in as few segments as its size allows, the last
  // one carrying the FIN.
  void batch_writes() override { batching_ = true; }
  bool batching() const { return batching_; }

  // The function the first write resolves the origin server with.
  void set_resolver(resolver_function resolver) { resolver_ = std::move(resolver); }
  // The address the channel refuses to connect to (the proxy's own).
  void set_refused(const boost::asio::ip::tcp::endpoint& own) { refused_ = own; }

  // The connection is closing: a resolution or connection still to come
  // fails with operation_aborted instead of reaching the origin server.
  void shut() {
    if (!connected_ && !stored_error_) stored_error_ = boost::asio::error::operation_aborted;
  }

  // Keeps `pending` and starts the resolution.
  void connect(boost::function<void(const boost::system::error_code&)> pending);
  void resolve_over(const boost::system::error_code& error, boost::asio::ip::tcp::resolver::iterator it);
  void cnn_over(const boost::system::error_code& error);

  // The port the resolver function writes (80 until it finds one).
  int port;

 private:
  boost::asio::ip::tcp::socket* socket_;
  boost::function<void(const boost::system::error_code&)> pending_;
  resolver_function resolver_;
  bool connected_;
  bool batching_ = false;
  boost::system::error_code stored_error_;
  boost::asio::ip::tcp::endpoint refused_;  // port 0: none
};

// The upstream side's resolver: where the request goes (request::
// target_host: an absolute URL's host, else the Host header) split into
// host and port (url_utls.h; port 80 unless it names one; refused_target of
// http_error, through the handler, for anything that is not a host and
// port). Starts looking the host up through `lookup`; the handler gets the
// result (a numeric address is answered without a look-up, through `io`).
// `lookup` must stay callable until the handler has run.
void resolver_by_requ_host(boost::asio::io_service& io, const name_lookup& lookup, boost::shared_ptr<request> requ,
                           int& port, resolve_handler handler);

}  // namespace http
