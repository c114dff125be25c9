#include "http/connection_manager.h"

#include <boost/make_shared.hpp>
#include <vector>

#include "http/http_error.h"
#include "platform/context/xlogger.h"

namespace http {

connection_manager::connection_manager(boost::asio::io_service& io, std::chrono::steady_clock::duration period)
    : lingering_(boost::make_shared<lingering_set>()), timer_(io), stopped_(false), period_(period) {
  timer_.expires_after(period_);
  arm();
}

void connection_manager::arm() {
  timer_.async_wait([this](const boost::system::error_code& error) { check(error); });
}

void connection_manager::start(connection_ptr c) {
  connections_.insert(c);
  c->start();
}

void connection_manager::stop(connection_ptr c, const boost::system::error_code& error) {
  connections_.erase(c);
  c->stop(error);
}

void connection_manager::close(connection_ptr c, const boost::system::error_code& error) {
  connections_.erase(c);
  boost::asio::ip::tcp::socket client(timer_.get_executor());
  c->stop_keeping_client(error, client);
  if (!client.is_open() || stopped_) return;
  boost::make_shared<lingering_close>(std::move(client), lingering_close::kDefaultBound, lingering_)->start();
}

void connection_manager::stop_all() {
  // Stopping may end exchanges that remove themselves; work on a copy.
  std::set<connection_ptr> all;
  all.swap(connections_);
  for (const connection_ptr& c : all) c->stop(boost::system::error_code());
  const std::set<lingering_close*> lingering = lingering_->live;
  for (lingering_close* l : lingering) l->cut();
}

void connection_manager::cancel_sweep() { timer_.cancel(); }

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
