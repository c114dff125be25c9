// What the proxy's end-to-end tests share: a scripted origin server that
// answers each connection with exact byte sequences and pauses, a raw
// client, a log that may be read while the proxy's thread writes it, and a
// proxy server running on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"
#include "platform/context/xlogger.h"

namespace http_test {

// One step of an origin's answer: run `before` (when set; a test may hold
// the origin there until it has seen what came so far), send `bytes`, then
// wait `pause_ms`.
struct origin_step {
  std::string bytes;
  int pause_ms = 0;
  std::function<void()> before = nullptr;
};

// An origin server on 127.0.0.1 (system-chosen port). For each connection it
// reads the request (the head, then a Content-Length or chunked body; with
// `read_until_idle_ms` set, everything that arrives until the client has
// been quiet that long), plays `script`, and closes (or, with `hold`, waits
// for the client to close). Records every connection's received bytes.
// Thread-safe; the destructor ends every connection. Bounded: a connection
// waits at most 5 s for its request.
class scripted_origin {
 public:
  explicit scripted_origin(std::vector<origin_step> script, bool hold = false);
  ~scripted_origin();
  scripted_origin(const scripted_origin&) = delete;
  scripted_origin& operator=(const scripted_origin&) = delete;

  unsigned short port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // What each connection received, in accept order.
  std::vector<std::string> received() const;
  std::size_t connections() const;
  // Sends the 100 Continue interim reply as soon as the head is in.
  void continue_after_head() { continue_after_head_ = true; }
  int read_until_idle_ms = 0;

 private:
  void accept_loop();
  void serve(int fd, std::size_t index);

  std::vector<origin_step> script_;
  bool hold_;
  std::atomic<bool> continue_after_head_{false};
  int listen_fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;  // guards received_, fds_, threads_
  std::vector<std::string> received_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
};

// A listening socket on 127.0.0.1, on a port the system picks (written to
// `port`); throws std::runtime_error when it cannot listen.
int listen_loopback(unsigned short& port, int backlog = 64);
// A blocking client socket to 127.0.0.1:port; -1 on failure.
int connect_loopback(unsigned short port);
// Sends all of `bytes`.
void send_all(int fd, const std::string& bytes);
// Reads until the peer closes or `timeout` passes; `closed` tells which.
std::string read_to_close(int fd, std::chrono::milliseconds timeout, bool* closed = nullptr);
// Connects, sends, reads to close (`timeout` at most), closes.
std::string round_trip(unsigned short port, const std::string& request, bool* closed = nullptr,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
// For a client that has read the proxy's FIN and keeps its socket open:
// sends a byte every few milliseconds, for at most `limit`, until a send
// fails on the reset with which a closed socket answers; true when it
// came. A proxy that still drains
// the connection takes the byte silently until it lets go.
bool reset_after_send(int fd, std::chrono::milliseconds limit);

// A destination for a process log whose lines a test may read while other
// threads write; added for the life of the object (then emptied).
class shared_lines {
 public:
  explicit shared_lines(log_def::def_t kind);
  int count(const std::string& text) const;
  std::vector<std::string> lines() const;
  // Waits until `count(text) >= n` (at most `timeout`); the final count.
  int wait_for(const std::string& text, int n = 1,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) const;

  struct store {
    mutable std::mutex mutex;  // guards lines
    std::condition_variable changed;
    std::vector<std::string> lines;
  };

 private:
  std::shared_ptr<store> store_;
};

// A capture strategy with a fixed answer that notes what proc_catch got;
// optionally throws from proc_catch.
class noting_catch : public http::catch_stg {
 public:
  explicit noting_catch(bool answer, bool throws = false) : answer_(answer), throws_(throws) {}
  bool cacu_need(boost::shared_ptr<http::request>) override { return answer_; }
  void proc_catch(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;

  std::atomic<int> caught{0};
  std::mutex mutex;  // guards the two below
  std::string response_body;
  int response_status = 0;

 private:
  bool answer_;
  bool throws_;
};

// Host names and the numeric addresses a test's look-up answers them with.
typedef std::map<std::string, std::string> name_table;

// A look-up that answers each name of `names` (written in small letters;
// asked in any case) with its address and any other with host_not_found,
// through `io`, as the system's would.
http::name_lookup fixed_names(boost::asio::io_service& io, name_table names);

// A proxy server on 127.0.0.1, port 0, running on a thread of its own.
// With `names`, the proxy looks host names up there (fixed_names) rather
// than asking the system.
class running_proxy {
 public:
  explicit running_proxy(http::strategy_pair stgs = http::strategy_pair(),
                         std::chrono::steady_clock::duration sweep_period = std::chrono::seconds(300),
                         name_table names = name_table());
  ~running_proxy();
  unsigned short port() const { return server_->port(); }
  http::server& server() { return *server_; }
  // Stops the server; true when run() returned within `limit`.
  bool stop_within(std::chrono::milliseconds limit);

 private:
  std::unique_ptr<http::server> server_;
  std::thread thread_;
  std::mutex mutex_;  // guards ran_out_
  std::condition_variable done_;
  bool ran_out_ = false;
};

}  // namespace http_test
