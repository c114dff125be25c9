/*
 * Moves bytes over one TCP socket and, on the upstream side, puts resolving and connecting in
 * front of the first write. That write parks itself in pending_; the resolver function,
 * resolve_over and cnn_over follow, and write is entered again with the same block, where
 * stored_error_ and connected_ decide its fate. Reading starts no connection, so upstream a write
 * has to come first. The free functions at the end supply the resolver function's work, from the
 * request's target to a list of endpoints.
 */
#include "http/socket_bio.h"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "http/http_error.h"
#include "http/listener_address.h"
#include "http/url_utls.h"
#include "platform/context/xlogger.h"

namespace http {

using boost::asio::ip::tcp;

namespace {

// Sends the rest of a block with MSG_MORE, one send after another, until it
// is all out or a send fails; then the handler gets the bytes sent.
struct held_send {
  tcp::socket* socket;
  const char* data;
  unsigned length;
  unsigned sent;
  io_handler handler;

  void start() {
    tcp::socket* target = socket;
    // The object is its own completion handler and moves into the operation, so nothing here may
    // touch its members after this call.
    target->async_send(boost::asio::buffer(data + sent, length - sent), MSG_MORE, std::move(*this));
  }
  void operator()(const boost::system::error_code& error, std::size_t bytes) {
    // Of 10000 bytes a first send may take 6000; the next then starts at data + 6000 with 4000
    // left, and the handler gets 10000. After an error it gets the count sent so far.
    sent += static_cast<unsigned>(bytes);
    if (error || sent == length) {
      handler(io_over_evt(error, sent));
      return;
    }
    start();
  }
};

}  // namespace

socket_bio::socket_bio(tcp::socket* socket, bool connected) : port(80), socket_(socket), connected_(connected) {}

socket_bio::~socket_bio() {
  pending_.clear();
  resolver_.clear();
}

void socket_bio::read(char* data, unsigned length, io_handler handler) {
  socket_->async_read_some(boost::asio::buffer(data, length),
                           [handler](const boost::system::error_code& error, std::size_t bytes) {
                             handler(io_over_evt(error, static_cast<unsigned>(bytes)));
                           });
}

void socket_bio::write(const char* data, unsigned length, io_handler handler) {
  // Tested before connected_, so a shut() during the connect still fails the parked write,
  // although cnn_over has set connected_ by then.
  if (stored_error_) {
    // Failed before anything was sent: the handler still runs on its own
    // turn of the loop, never inside this call, as every completion does.
    const boost::system::error_code error = stored_error_;
    boost::asio::post(socket_->get_executor(), [handler, error] { handler(io_over_evt(error, 0)); });
    return;
  }
  if (connected_ && batching_ && length > 0) {
    held_send{socket_, data, length, 0, std::move(handler)}.start();
    return;
  }
  if (connected_) {
    boost::asio::async_write(*socket_, boost::asio::buffer(data, length),
                             [handler](const boost::system::error_code& error, std::size_t bytes) {
                               handler(io_over_evt(error, static_cast<unsigned>(bytes)));
                             });
    return;
  }
  XLOG_DBG(log_ins(log_def::main_log)) << " connect to remote host ";
  // The error is ignored because the repeated write finds the outcome itself: by now either
  // stored_error_ or connected_ is set, so it cannot come back to this line.
  connect([this, data, length, handler](const boost::system::error_code&) { write(data, length, handler); });
}

void socket_bio::connect(boost::function<void(const boost::system::error_code&)> pending) {
  // There is room for one continuation only: a second write begun before the connection is up
  // would replace the first, whose handler would never run.
  pending_ = std::move(pending);
  resolver_([this](const boost::system::error_code& error, tcp::resolver::iterator it) { resolve_over(error, it); });
}

void socket_bio::resolve_over(const boost::system::error_code& error, tcp::resolver::iterator it) {
  if (error || stored_error_ || it == tcp::resolver::iterator()) {
    // An error already stored, such as the operation_aborted of shut(), is kept; an empty result
    // without an error becomes host_not_found.
    if (!stored_error_) stored_error_ = error ? error : boost::asio::error::host_not_found;
    XLOG_DBG(log_ins(log_def::main_log)) << stored_error_.message();
    pending_(stored_error_);
    return;
  }
  tcp::endpoint target = it->endpoint();
  target.port(static_cast<unsigned short>(port));
  // Tests the resolved address, not the host name, so a name that leads back to the listener is
  // caught too.
  if (reaches_listener(target, refused_)) {
    stored_error_ = make_http_error(refused_target);
    XLOG_ERR(log_ins(log_def::main_log)) << "refused to connect to the proxy itself: " << target.address().to_string()
                                         << ":" << port;
    pending_(stored_error_);
    return;
  }
  socket_->async_connect(target, [this](const boost::system::error_code& e) { cnn_over(e); });
}

void socket_bio::cnn_over(const boost::system::error_code& error) {
  if (error) {
    XLOG_DBG(log_ins(log_def::main_log)) << "http::socket_bio::cnn_over" << error.message();
  } else {
    boost::system::error_code ignored;
    socket_->set_option(tcp::no_delay(true), ignored);
  }
  // Set after a failed connect as well, or the parked write would start resolving again instead of
  // reporting an error from the socket.
  connected_ = true;
  pending_(error);
}

name_lookup system_name_lookup(tcp::resolver& resolver) {
  tcp::resolver* system = &resolver;
  return [system](const std::string& name, resolve_handler handler) {
    system->async_resolve(tcp::resolver::query(name, "http"), std::move(handler));
  };
}

void resolver_by_requ_host(boost::asio::io_service& io, const name_lookup& lookup, boost::shared_ptr<request> requ,
                           int& port, resolve_handler handler) {
  const std::string host = requ->target_host();
  XLOG_DBG(log_ins(log_def::main_log)) << "resolver:" << host;
  std::string name;
  // Fills in port before any lookup starts, so resolve_over finds it ready.
  if (!split_authority(host, name, port)) {
    XLOG_ERR(log_ins(log_def::main_log)) << "not a host and port: " << host;
    boost::asio::post(io, [handler] { handler(make_http_error(refused_target), tcp::resolver::iterator()); });
    return;
  }
  // A numeric address needs no lookup: it resolves to itself, so it is
  // answered here (through the I/O service, as a lookup would be) instead of
  // taking a trip through the system resolver.
  boost::system::error_code not_numeric;
  const auto address = boost::asio::ip::make_address(name, not_numeric);
  if (!not_numeric) {
    const auto results = tcp::resolver::results_type::create(tcp::endpoint(address, 80), name, "http");
    boost::asio::post(io, [handler, results] { handler(boost::system::error_code(), results); });
    return;
  }
  lookup(name, std::move(handler));
}

}  // namespace http
