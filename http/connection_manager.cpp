#include "http/connection_manager.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <vector>

#include "http/http_error.h"
#include "platform/context/xlogger.h"

namespace http {

connection_manager::connection_manager(boost::asio::io_service& io, std::chrono::steady_clock::duration period,
                                       std::chrono::steady_clock::duration check_period)
    : lingering_(boost::make_shared<lingering_set>()),
      timer_(io),
      stopped_(false),
      period_(period),
      bounds_timer_(io),
      check_period_(std::max<std::chrono::steady_clock::duration>(check_period, std::chrono::milliseconds(1))) {
  timer_.expires_after(period_);
  arm();
}

void connection_manager::arm() {
  timer_.async_wait([this](const boost::system::error_code& error) { check(error); });
}

void connection_manager::arm_bounds() {
  if (bounds_armed_ || stopped_) return;
  bounds_armed_ = true;
  bounds_timer_.expires_after(check_period_);
  bounds_timer_.async_wait([this](const boost::system::error_code& error) { check_bounds(error); });
}

void connection_manager::start(connection_ptr c) {
  connections_.insert(c);
  arm_bounds();
  c->start();
}

void connection_manager::on_leave(boost::function<void()> fn) {
  on_leave_ = fn;
  lingering_->left = std::move(fn);
}

void connection_manager::left() {
  if (on_leave_) on_leave_();
}

void connection_manager::stop(connection_ptr c, const boost::system::error_code& error) {
  const bool was_live = connections_.erase(c) != 0;
  c->stop(error);
  if (was_live) left();
}

void connection_manager::close(connection_ptr c, const boost::system::error_code& error) {
  const bool was_live = connections_.erase(c) != 0;
  boost::asio::ip::tcp::socket client(timer_.get_executor());
  c->stop_keeping_client(error, client);
  // A client that sent "Connection: close" sends nothing after its request
  // (RFC 9112 9.6): with the request read whole and nothing waiting in the
  // socket, no byte can turn the close into a reset, so there is nothing to
  // linger for. The socket's destructor closes it; the reply's rest and the
  // FIN go out as they would after a shutdown.
  if (client.is_open() && !stopped_ && (error || !c->client_done_sending() || !nothing_unread(client))) {
    boost::make_shared<lingering_close>(std::move(client), lingering_close::kDefaultBound, lingering_)->start();
    if (!lingering_->live.empty()) arm_bounds();
  }
  if (was_live) left();
}

void connection_manager::stop_all() {
  // Stopping may end exchanges that remove themselves; work on a copy.
  std::set<connection_ptr> all;
  all.swap(connections_);
  for (const connection_ptr& c : all) c->stop(boost::system::error_code());
  const std::set<lingering_close*> lingering = lingering_->live;
  for (lingering_close* l : lingering) l->cut();
}

void connection_manager::cancel_sweep() {
  timer_.cancel();
  bounds_timer_.cancel();
}

void connection_manager::check_bounds(const boost::system::error_code& error) {
  bounds_armed_ = false;
  if (error || stopped_) return;
  const auto now = std::chrono::steady_clock::now();
  // A connection that broke a bound leaves the set as it is stopped.
  std::vector<connection_ptr> live(connections_.begin(), connections_.end());
  for (const connection_ptr& c : live) c->check_request(now);
  std::vector<lingering_close*> due;
  for (lingering_close* l : lingering_->live) {
    if (l->due(now)) due.push_back(l);
  }
  for (lingering_close* l : due) l->cut();
  if (!connections_.empty() || !lingering_->live.empty()) arm_bounds();
}

void connection_manager::check(const boost::system::error_code&) {
  if (stopped_) return;
  std::vector<connection_ptr> idle;
  for (const connection_ptr& c : connections_) {
    walle_base* watched = c->watched_machine();
    if (watched && !watched->swap_active(false)) idle.push_back(c);
  }
  XLOG_DBG(log_ins(log_def::main_log)) << "check connect!  count: " << connections_.size()
                                       << " while close: " << idle.size();
  for (const connection_ptr& c : idle) stop(c, make_http_error(timeout));
  timer_.expires_at(timer_.expiry() + period_);
  arm();
}

}  // namespace http
