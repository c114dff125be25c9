#include "http/connection.h"

#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/make_shared.hpp>
#include <boost/asio/post.hpp>

#include "common/err_hander.h"
#include "http/connection_manager.h"
#include "http/http_error.h"
#include "platform/context/xlogger.h"

namespace http {

namespace {

// The last number given to a connection, and the live states. Every server
// runs its connections on its own I/O thread; a process may run several.
std::atomic<int> g_last_cnn{0};
std::atomic<int> g_live_states{0};

// Shuts a socket down both ways and closes it; a failure is logged.
void close_socket(boost::asio::ip::tcp::socket& socket, int cnn) {
  boost::system::error_code ignored;
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  boost::system::error_code error;
  socket.close(error);
  if (error) {
    XLOG_ERR(log_ins(log_def::main_log)) << "cnn : " << cnn << " close failed: " << error.message();
  }
}

}  // namespace

int live_connection_states() { return g_live_states.load(); }

int last_connection_number() { return g_last_cnn.load(); }

connection_impl::connection_impl(boost::asio::io_service& io, const name_lookup& lookup,
                                 const boost::asio::ip::tcp::endpoint& own)
    : client_socket_(io),
      upstream_socket_(io),
      cnn_(++g_last_cnn),
      lookup_(lookup),
      start_time_(std::chrono::steady_clock::now()),
      io_(io),
      own_(own),
      trans_(new trans_http(io)),
      aborted_(false),
      stopped_(false) {
  ++g_live_states;
}

connection_impl::~connection_impl() {
  // A chain torn down before its exchange ended (the I/O service went away
  // with the connection) must not keep what its caches gathered.
  if (!trans_->succeeded() && !aborted_) {
    try {
      const boost::system::error_code aborted = boost::asio::error::operation_aborted;
      if (local_) local_->set_error(aborted.value(), &aborted.category());
      if (remote_) remote_->set_error(aborted.value(), &aborted.category());
    } catch (...) {
    }
  }
  // The chain goes first, so its caches have finished their entries when
  // the release line is written.
  local_.reset();
  remote_.reset();
  const int live = --g_live_states;
  XLOG_DBG(log_ins(log_def::main_log)) << "release connection_impl cnn count" << live;
}

void connection_impl::start(step_function done, const strategy_pair& stgs) {
  boost::system::error_code ignored;
  client_socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  boost::shared_ptr<socket_bio> client = boost::make_shared<socket_bio>(&client_socket_, true);
  upstream_bio_ = boost::make_shared<socket_bio>(&upstream_socket_, false);
  socket_bio* upstream = upstream_bio_.get();
  const boost::shared_ptr<request>& requ = trans_->requ();
  // The channel belongs to this state, so its resolver may refer to it.
  upstream->set_resolver([this](resolve_handler handler) {
    resolver_by_requ_host(io_, lookup_, trans_->requ(), upstream_bio_->port, std::move(handler));
  });
  upstream->set_refused(own_);
  bio_pair heads = stgs.first ? stgs.first->make_caches(io_, client, upstream_bio_, requ, trans_->resp())
                              : bio_pair(client, upstream_bio_);
  local_ = heads.first;
  remote_ = heads.second;
  XLOG_DBG(log_ins(log_def::main_log)) << "cnn : " << cnn_ << " start........... ";
  start_time_ = std::chrono::steady_clock::now();
  boost::shared_ptr<catch_unit> unit = boost::make_shared<catch_unit>(stgs.second);
  trans_->start(local_.get(), remote_.get(), unit, std::move(done));
}

void connection_impl::stop(const boost::system::error_code& given, boost::asio::ip::tcp::socket* keep_client) {
  stopped_ = true;
  // Closed from outside while the exchange still runs: to the chain that is
  // an aborted exchange, whatever code the closer gave.
  boost::system::error_code error = given;
  if (!error && !trans_->succeeded()) error = boost::asio::error::operation_aborted;
  if (error) {
    aborted_ = true;
    if (local_) local_->set_error(error.value(), &error.category());
    if (remote_) remote_->set_error(error.value(), &error.category());
  }
  // A resolution still under way must not connect a closed connection.
  if (upstream_bio_) upstream_bio_->shut();
  close_socket(upstream_socket_, cnn_);
  if (keep_client && client_socket_.is_open()) {
    *keep_client = std::move(client_socket_);
  } else {
    close_socket(client_socket_, cnn_);
  }

  const int live = g_live_states.load();
  const request& requ = *trans_->requ();
  XLOG_DBG(log_ins(log_def::main_log)) << "cnn : " << cnn_ << " closed  count:" << live;
  XLOG_INFO(log_ins(log_def::main_log)) << requ.method << "  : " << requ.uri;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time_).count();
  if (seconds > 0.1) {
    xlogger_holder* timing = log_ins(log_def::fps_log);
    XLOG_DBG(timing) << "cnn : " << cnn_ << " closed  count:" << live;
    XLOG_INFO(timing) << requ.method << "  : " << requ.uri;
    XLOG_INFO(timing) << "resp state: " << trans_->resp()->status << " use time: " << seconds << "  resp len: " << 0;
  }
}

connection::connection(boost::asio::io_service& io, const name_lookup& lookup,
                       connection_manager& manager, strategy_pair stgs, const boost::asio::ip::tcp::endpoint& own,
                       const request_bounds& bounds)
    : stgs_(std::move(stgs)),
      impl_(new connection_impl(io, lookup, own)),
      manager_(manager),
      io_(io),
      bounds_(bounds) {}

connection::~connection() { XLOG_DBG(log_ins(log_def::main_log)) << " release connect obj"; }

void connection::start() {
  started_ = std::chrono::steady_clock::now();
  boost::shared_ptr<connection> self = shared_from_this();
  step_function done = [self](const boost::system::error_code& e) { self->close(e); };
  boost::shared_ptr<connection_impl> impl = impl_;
  const strategy_pair& stgs = stgs_;
  if (!orvia::err_hander::call_proc([impl, done, &stgs] { impl->start(done, stgs); }, log_ins(log_def::main_log))) {
    // No exchange runs: close now rather than leave it to the sweep.
    manager_.stop(self, boost::system::error_code());
    boost::asio::post(io_, [self] { self->release_impl(); });
    return;
  }
}

void connection::check_request(std::chrono::steady_clock::time_point now) {
  if (!impl_ || impl_->stopped()) return;
  const trans_http& trans = impl_->trans();
  if (trans.request_over()) return;
  if (!trans.head_sent()) {
    if (now < started_ + bounds_.head) return;
    XLOG_ERR(log_ins(log_def::main_log)) << "cnn : " << impl_->cnn() << " request head not complete after "
                                         << bounds_.head.count() << " ms";
    manager_.stop(shared_from_this(), make_http_error(timeout));
    return;
  }
  if (now < trans.last_request_io() + bounds_.body_idle) return;
  XLOG_ERR(log_ins(log_def::main_log)) << "cnn : " << impl_->cnn() << " request body idle for "
                                       << bounds_.body_idle.count() << " ms";
  manager_.stop(shared_from_this(), make_http_error(timeout));
}

void connection::stop(const boost::system::error_code& error) {
  if (impl_) impl_->stop(error);
}

void connection::stop_keeping_client(const boost::system::error_code& error,
                                     boost::asio::ip::tcp::socket& keep_client) {
  if (impl_) impl_->stop(error, &keep_client);
}

void connection::close(const boost::system::error_code& error) {
  if (error) {
    XLOG_ERR(log_ins(log_def::main_log)) << "connection has error: " << error.message();
  }
  boost::shared_ptr<connection> self = shared_from_this();
  manager_.close(self, error);
  boost::asio::post(io_, [self] { self->release_impl(); });
}

void connection::release_impl() { impl_.reset(); }

}  // namespace http
