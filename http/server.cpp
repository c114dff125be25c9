/*
 * Accepts clients one at a time and hands each to the manager, holding the number of live
 * connections under a bound. new_connection_ is the spare that the pending accept fills; once
 * started it is replaced and the next accept is issued. At the bound no accept is pending, and the
 * manager's leave callback, room_made, issues it again. stop raises the manager's flag at once and
 * leaves the closing to a handler inside run.
 */
#include "http/server.h"

#include <boost/asio/post.hpp>
#include <algorithm>
#include <cerrno>

#include "http/proxy_settings.h"
#include "platform/context/xlogger.h"
#include "platform/system_info.h"

namespace http {

using boost::asio::ip::tcp;

namespace {

// Accept errors that go away by themselves once other connections close.
bool out_of_resources(const boost::system::error_code& error) {
  // The values below are errno numbers, which mean something only in the system category.
  if (error.category() != boost::system::system_category()) return false;
  const int value = error.value();
  return value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM;
}

// The bound of live connections: the setting, and never more than an
// eighth of the descriptors the process may open.
std::size_t max_live_connections() {
  const long long wanted = positive_setting("proxy_max_connections", 256);
  // With 1024 descriptors the room is 128, which wins over the default of 256. The floor of 1
  // keeps a limit under 8 from giving a bound of 0.
  const unsigned long room = std::max(1ul, platform::open_file_limit() / 8);
  return static_cast<std::size_t>(std::min<unsigned long long>(static_cast<unsigned long long>(wanted), room));
}

// How often the manager checks the short time bounds: a quarter of the
// shortest, so a bound is enforced at most a quarter late.
std::chrono::steady_clock::duration check_period_of(const request_bounds& bounds) {
  const auto shortest = std::min<std::chrono::steady_clock::duration>(
      {bounds.head, bounds.body_idle, lingering_close::kDefaultBound});
  // If head is 2000 ms and the other two are longer, the check runs every 500 ms.
  return shortest / 4;
}

}  // namespace

server::server(const std::string& address, const std::string& port, const std::string&, strategy_pair stgs,
               std::chrono::steady_clock::duration sweep_period)
    : io_(1),
      bounds_(request_bounds::from_settings()),
      acceptor_(io_),
      manager_(io_, sweep_period, check_period_of(bounds_)),
      resolver_(io_),
      lookup_(system_name_lookup(resolver_)),
      stgs_(std::move(stgs)),
      backoff_(io_),
      max_live_(max_live_connections()) {
  // Only the first address found is used. A failure to resolve, open, bind or listen throws out of
  // the constructor.
  tcp::resolver::iterator it = resolver_.resolve(tcp::resolver::query(address, port));
  tcp::endpoint endpoint = *it;
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(boost::asio::socket_base::max_listen_connections);
  // Read after bind, so that a port given as 0 is known by its real number, and before
  // make_connection passes it on.
  own_ = acceptor_.local_endpoint();
  manager_.on_leave([this] { room_made(); });
  new_connection_ = make_connection();
  start_accept();
}

server::~server() = default;

connection_ptr server::make_connection() {
  return connection_ptr(new connection(io_, lookup_, manager_, stgs_, own_, bounds_));
}

void server::start_accept() {
  acceptor_.async_accept(new_connection_->socket(), [this](const boost::system::error_code& e) { handle_accept(e); });
}

void server::handle_accept(const boost::system::error_code& error) {
  // The stopped flag can be up before the acceptor is closed, so an accept that succeeded in
  // between is dropped here.
  if (error == boost::asio::error::operation_aborted || manager_.stopped() || !acceptor_.is_open()) return;
  if (error) {
    if (failed_accepts_++ == 0) {
      XLOG_ERR(log_ins(log_def::main_log)) << "accept failed: " << error.message();
    } else {
      XLOG_DBG(log_ins(log_def::main_log)) << "accept failed again: " << error.message();
    }
    // The waiting connection's socket stayed closed: accept into it again.
    backoff_.expires_after(out_of_resources(error) ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1));
    // The pause keeps a repeating failure from spinning the thread: 100 ms when descriptors or
    // memory ran out, 1 ms otherwise. The state is checked again because the server may stop
    // during the wait.
    backoff_.async_wait([this](const boost::system::error_code& e) {
      if (!e && !manager_.stopped() && acceptor_.is_open()) start_accept();
    });
    return;
  }
  if (failed_accepts_ > 0) {
    XLOG_INFO(log_ins(log_def::main_log)) << "accepting again after " << failed_accepts_ << " failed accepts";
    failed_accepts_ = 0;
  }
  manager_.start(new_connection_);
  new_connection_ = make_connection();
  if (manager_.live() < max_live_) {
    start_accept();
    return;
  }
  // New clients wait in the listen queue until a connection leaves.
  at_bound_ = true;
  if (!bound_episode_) {
    bound_episode_ = true;
    XLOG_ERR(log_ins(log_def::main_log)) << "live connections at the bound (" << max_live_
                                         << "): new ones wait in the listen queue";
  }
}

void server::room_made() {
  const std::size_t live = manager_.live();
  // The episode ends only at half the bound, so a count hovering around the bound is not logged
  // each time. With a bound of 128 it is logged at 128 and again at 64.
  if (bound_episode_ && live <= max_live_ / 2) {
    bound_episode_ = false;
    XLOG_INFO(log_ins(log_def::main_log)) << "live connections down to " << live << " of " << max_live_;
  }
  // Without at_bound_ a leaving connection could start a second accept on the same spare socket.
  if (!at_bound_ || live >= max_live_ || manager_.stopped() || !acceptor_.is_open()) return;
  at_bound_ = false;
  start_accept();
}

void server::run() {
  for (;;) {
    try {
      io_.run();
      // Reached when the service runs out of work or is stopped. After an exception the loop
      // enters run again, so one failed handler does not end the server.
      return;
    } catch (const std::exception& e) {
      XLOG_ERR(log_ins(log_def::main_log)) << "handler failed: " << e.what();
    } catch (...) {
      XLOG_ERR(log_ins(log_def::main_log)) << "handler failed";
    }
  }
}

void server::stop() {
  manager_.set_stopped();
  // The acceptor, timers and connections are touched only from a handler, not from the thread that
  // calls stop.
  boost::asio::post(io_, [this] { handle_stop(); });
}

void server::handle_stop() {
  boost::system::error_code error;
  // Closed before the connections are stopped, so that those leaving cannot make room_made accept
  // again.
  acceptor_.close(error);
  if (error) {
    XLOG_ERR(log_ins(log_def::main_log)) << "closing the acceptor failed: " << error.message();
  }
  backoff_.cancel();
  manager_.cancel_sweep();
  resolver_.cancel();
  manager_.stop_all();
}

}  // namespace http
