// Closing a client connection whose exchange has ended, so that the client
// can read the whole reply. Closing a socket while the client's bytes still
// wait unread in it (a pipelined or trailing request: one exchange is all a
// connection carries) makes the system answer with a reset, and a reset
// makes the client's system throw away what it has not yet handed to the
// client: the end of the reply. So the sending side is shut down first (the
// rest of the reply and the FIN go out), then whatever the client still
// sends is read and dropped until it closes its side or `bound` has passed,
// and only then is the socket closed.
//
// A lingering_close keeps itself alive through its pending read. It arms
// no timer of its own: the connection manager's check of the bounds finds
// it in `lingering_set` and cuts it once it is due (see
// connection_manager.h), and the same set lets the server cut every one of
// them at once when it stops. I/O thread only.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <chrono>
#include <set>

namespace http {

class lingering_close;

// True when no byte the client sent waits unread in `socket` (FIONREAD).
// False when the count cannot be had.
bool nothing_unread(boost::asio::ip::tcp::socket& socket);

// The closes under way, so that a stopping server can cut them; `left`
// (when set) is called each time one of them has ended.
struct lingering_set {
  std::set<lingering_close*> live;
  boost::function<void()> left;
};

class lingering_close : public boost::enable_shared_from_this<lingering_close> {
 public:
  // How long a client may go on sending after its exchange has ended.
  static constexpr std::chrono::milliseconds kDefaultBound{2000};

  // Takes over `socket` (open, its exchange ended, nothing outstanding on
  // it) and enters itself in `set`, which may go before it does.
  lingering_close(boost::asio::ip::tcp::socket socket, std::chrono::steady_clock::duration bound,
                  const boost::shared_ptr<lingering_set>& set);
  ~lingering_close();
  lingering_close(const lingering_close&) = delete;
  lingering_close& operator=(const lingering_close&) = delete;

  // Shuts the sending side down and drains; closes at once when the client
  // has closed already or the socket is broken.
  void start();
  // Closes now, whatever the client still sends.
  void cut();
  // True once `bound` has passed since start: the drain is to be cut.
  bool due(std::chrono::steady_clock::time_point now) const { return now >= deadline_; }

 private:
  void drain();
  void finish();

  boost::asio::ip::tcp::socket socket_;
  std::chrono::steady_clock::duration bound_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  boost::weak_ptr<lingering_set> set_;
  char dropped_[4096];  // what the client still sends lands here
};

}  // namespace http
