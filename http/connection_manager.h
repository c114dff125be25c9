// The set of live connections of one server: closes them all when the
// server stops, and sweeps out idle ones every period (300 s unless the
// server is built with another). It also keeps the client sockets of ended
// exchanges that are still lingering (lingering_close.h), and cuts them
// when the server stops.
//
// The sweep looks at each connection's watched machine: one that has
// completed no read or write since the previous sweep is closed with the
// code timeout of http_error. A fresh machine counts as active, so an idle
// connection goes at the second sweep after it was accepted.
//
// The short time bounds (a connection's request bounds, a lingering close's
// drain) are checked by one coarse timer of the manager rather than a timer
// per connection: every `check_period`, while any connection or lingering
// close is live, each connection checks its request against the clock and
// each lingering close past its bound is cut. So nothing is cut before its
// bound, and nothing later than one period after it; an exchange arms no
// timer of its own.
//
// I/O thread only, except set_stopped, which any thread may call.
#pragma once

#include <atomic>
#include <boost/asio/io_service.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/function.hpp>
#include <chrono>
#include <set>

#include "http/connection.h"
#include "http/lingering_close.h"

namespace http {

class connection_manager {
 public:
  // Arms the sweep `period` from now. The bounds are checked every
  // `check_period` (at least a millisecond).
  connection_manager(boost::asio::io_service& io, std::chrono::steady_clock::duration period,
                     std::chrono::steady_clock::duration check_period = std::chrono::milliseconds(500));
  connection_manager(const connection_manager&) = delete;
  connection_manager& operator=(const connection_manager&) = delete;

  // Adds the connection and starts it.
  void start(connection_ptr c);
  // Takes the connection out of the set and stops it with `error`.
  void stop(connection_ptr c, const boost::system::error_code& error);
  // As stop, for a connection whose exchange has ended: its client socket,
  // when still open, lingers before it is closed.
  void close(connection_ptr c, const boost::system::error_code& error);
  // Stops every connection with a success code and empties the set; cuts
  // every lingering client socket.
  void stop_all();

  // How many connections and lingering closes are live: each holds
  // descriptors.
  std::size_t live() const { return connections_.size() + lingering_->live.size(); }
  // `fn` is called (I/O thread) each time a connection or a lingering close
  // has left; it may start new work but must not destroy the manager.
  void on_leave(boost::function<void()> fn);
  // The sweep (runs when the timer fires).
  void check(const boost::system::error_code& error);
  // The check of the time bounds (runs when its timer fires); armed again
  // while anything is live.
  void check_bounds(const boost::system::error_code& error);

  // No more sweeps; the pending one (and the pending check of the bounds)
  // is cancelled by cancel_sweep.
  void set_stopped() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  void cancel_sweep();
  std::chrono::steady_clock::duration check_period() const { return check_period_; }
  std::size_t size() const { return connections_.size(); }

 private:
  void arm();
  // Arms the check of the bounds unless it is armed already.
  void arm_bounds();
  void left();

  std::set<connection_ptr> connections_;
  boost::shared_ptr<lingering_set> lingering_;
  boost::asio::steady_timer timer_;
  std::atomic<bool> stopped_;
  std::chrono::steady_clock::duration period_;
  boost::asio::steady_timer bounds_timer_;
  std::chrono::steady_clock::duration check_period_;
  bool bounds_armed_ = false;
  boost::function<void()> on_leave_;
};

}  // namespace http
