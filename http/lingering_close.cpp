#include "http/lingering_close.h"

#include <sys/socket.h>

#include <boost/asio/error.hpp>
#include <cerrno>

namespace http {

namespace {

// Reads taken at once before the drain waits: a client still pouring bytes
// in is left to the loop rather than held here.
constexpr int kReadsAtOnce = 16;

}  // namespace

bool nothing_unread(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code error;
  const std::size_t unread = socket.available(error);
  return !error && unread == 0;
}

lingering_close::lingering_close(boost::asio::ip::tcp::socket socket, std::chrono::steady_clock::duration bound,
                                 const boost::shared_ptr<lingering_set>& set)
    : socket_(std::move(socket)), bound_(bound), set_(set) {
  if (set) set->live.insert(this);
}

lingering_close::~lingering_close() {
  if (auto set = set_.lock()) {
    set->live.erase(this);
    if (set->left) set->left();
  }
}

void lingering_close::start() {
  boost::system::error_code error;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
  if (error) {
    finish();
    return;
  }
  // What the client sent already goes at once; a client that has closed its
  // side too (the usual case once it has the whole reply) needs no waiting.
  // The reads do not wait (MSG_DONTWAIT), which spares switching the
  // socket's mode.
  for (int i = 0; i < kReadsAtOnce; ++i) {
    const ssize_t n = ::recv(socket_.native_handle(), dropped_, sizeof dropped_, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    finish();  // the client's end of stream, or a broken socket
    return;
  }
  deadline_ = std::chrono::steady_clock::now() + bound_;
  drain();
}

void lingering_close::cut() { finish(); }

void lingering_close::drain() {
  boost::shared_ptr<lingering_close> self = shared_from_this();
  socket_.async_read_some(boost::asio::buffer(dropped_), [self](const boost::system::error_code& e, std::size_t) {
    if (e) {
      self->finish();
      return;
    }
    self->drain();
  });
}

void lingering_close::finish() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

}  // namespace http
