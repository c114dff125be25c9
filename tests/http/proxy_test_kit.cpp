/*
 * Plays both ends of a connection around a proxy under test, using plain blocking sockets and
 * threads. Each origin runs one accepting thread plus one thread per connection, which collects
 * the request, plays the script and shuts the socket down. The client helpers bound their reads by
 * a deadline on the steady clock, so a stalled peer ends a test's wait instead of hanging it.
 * State that the test's thread reads while others write sits behind a mutex, and condition
 * variables report new log lines and the end of the proxy's run.
 */
#include "tests/http/proxy_test_kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cctype>
#include <stdexcept>

#include "http/url_utls.h"
#include "tests/http/strict_reader.h"
#include "tests/support/own_log.h"

namespace http_test {

namespace {

using clock_type = std::chrono::steady_clock;

// Waits for `fd` to be readable until `deadline`; false on time-out.
bool wait_readable(int fd, clock_type::time_point deadline) {
  // The cast drops fractions, so with less than a millisecond left this gives 0 and counts as
  // timed out.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  // poll also returns above 0 when the peer has closed or reset, so callers learn of that from the
  // recv that follows. The cap keeps the count within poll's int argument.
  return ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100000))) > 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True when `data` holds a whole request: the head and the body it
// announces. What the strict reader cannot take (no Host, say) is judged
// by its head and a simple reading of its framing.
bool request_complete(const std::string& data) {
  // A verdict other than invalid is final here: complete ends the reading, and anything else asks
  // for more bytes.
  const strict_message::verdict_t verdict = read_strict_request(data).verdict;
  if (verdict != strict_message::invalid) return verdict == strict_message::complete;
  const auto head_end = data.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  // The cut at head_end + 2 keeps the last header's own line end and drops the blank line.
  // Lowering the case lets the searches below find a header however it was written.
  const std::string head = lower(data.substr(0, head_end + 2));
  const std::string body = data.substr(head_end + 4);
  if (head.find("transfer-encoding: chunked") != std::string::npos) {
    // The last chunk and the blank line after it, "0\r\n\r\n", are 5 bytes, so a shorter body
    // cannot be finished.
    return body.size() >= 5 && body.compare(body.size() - 5, 5, "0\r\n\r\n") == 0;
  }
  const auto cl = head.find("content-length:");
  if (cl == std::string::npos) return true;
  // "content-length:" is 15 characters long, so the number is read from just behind it, and stoul
  // skips the blank. For "content-length: 10" the body is whole once 10 bytes have come.
  const std::size_t length = std::stoul(head.substr(cl + 15));
  return body.size() >= length;
}

}  // namespace

int listen_loopback(unsigned short& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0 here, which makes bind pick a free one. The tests run from left to
  // right, so bind never gets a failed descriptor.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // getsockname has replaced the 0 in addr with the port that was picked, in network byte order.
  port = ntohs(addr.sin_port);
  return fd;
}

scripted_origin::scripted_origin(std::vector<origin_step> script, bool hold) : script_(std::move(script)), hold_(hold) {
  // The socket must listen before the thread starts, since accept_loop uses listen_fd_ at once.
  // Clients may connect as soon as the constructor returns, because the backlog holds them until
  // they are accepted.
  listen_fd_ = listen_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

scripted_origin::~scripted_origin() {
  // Set before the shutdown, so that when accept4 fails because of it, accept_loop sees the flag
  // and returns rather than trying again.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // With the acceptor gone, no further descriptor or thread can be added to the lists handled
  // below.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    // The threads are moved out so they can be joined without the mutex. serve takes that mutex to
    // record what it received, and a join under the lock could wait forever.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  // Closed after the joins, so that no serve thread uses a descriptor number the system has
  // already given to something else.
  for (int fd : fds_) ::close(fd);
}

void scripted_origin::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      // A failure while the origin still runs is tried again after a short rest, which keeps a
      // lasting error from spinning the loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.push_back(fd);
    received_.emplace_back();
    const std::size_t index = received_.size() - 1;
    // The thread gets an index rather than a reference, because received_ may move its strings
    // when a later connection makes it grow.
    threads_.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

// Settings such as read_until_idle_ms are read here for each connection, so a test sets them
// before its client connects.
void scripted_origin::serve(int fd, std::size_t index) {
  const auto deadline = clock_type::now() + std::chrono::seconds(5);
  std::string data;
  bool continued = false;
  char buf[16384];
  for (;;) {
    if (read_until_idle_ms > 0) {
      // The quiet time starts anew with each read but never passes the overall deadline: with 200
      // ms of quiet allowed and 4.9 s gone, the wait is 100 ms.
      if (!wait_readable(fd, std::min(deadline, clock_type::now() + std::chrono::milliseconds(read_until_idle_ms))))
        break;
    } else if (request_complete(data) || !wait_readable(fd, deadline)) {
      break;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The whole text so far is stored after each read, so received() can show a request that is
      // still coming in.
      received_[index] = data;
    }
    // The end of the head stays in data for the later reads, so the flag keeps the interim reply
    // from being sent again.
    if (continue_after_head_ && !continued && data.find("\r\n\r\n") != std::string::npos) {
      continued = true;
      send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
  }
  // The script is played even when the request was cut short by the deadline or by the client's
  // close.
  for (const auto& step : script_) {
    if (stopping_) break;
    if (step.before) step.before();
    send_all(fd, step.bytes);
    if (step.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
  }
  if (hold_) {
    const auto hold_deadline = clock_type::now() + std::chrono::seconds(10);
    // Bytes that arrive during the hold are read and dropped. The destructor's shutdown makes this
    // recv return 0, which ends the hold early.
    while (!stopping_ && wait_readable(fd, hold_deadline)) {
      if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
  }
  ::shutdown(fd, SHUT_RDWR);
}

std::vector<std::string> scripted_origin::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::size_t scripted_origin::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

int connect_loopback(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // could end the whole test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string read_to_close(int fd, std::chrono::milliseconds timeout, bool* closed) {
  const auto deadline = clock_type::now() + timeout;
  std::string data;
  char buf[16384];
  if (closed) *closed = false;
  while (wait_readable(fd, deadline)) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // An end of stream and a reset both count as closed. On a time-out the flag stays false and
    // the bytes read so far are returned.
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

std::string round_trip(unsigned short port, const std::string& request, bool* closed,
                       std::chrono::milliseconds timeout) {
  const int fd = connect_loopback(port);
  if (fd < 0) return "(no connection)";
  send_all(fd, request);
  std::string answer = read_to_close(fd, timeout, closed);
  ::close(fd);
  return answer;
}

bool reset_after_send(int fd, std::chrono::milliseconds limit) {
  const auto deadline = clock_type::now() + limit;
  // Once this side has read the FIN, a reset no longer shows to a read (it
  // answers the end of stream); the next send fails with EPIPE instead.
  do {
    if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) return true;
    // The reset comes as an answer to a byte already sent, so that send itself can succeed. The
    // pause gives the answer time to arrive before the next try.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (clock_type::now() < deadline);
  return false;
}

namespace {

// The log's writer owns this object, while shared_lines reads the same store. Shared ownership
// keeps the store alive whichever of the two goes first.
class store_lines : public logkit::destination {
 public:
  explicit store_lines(std::shared_ptr<shared_lines::store> store) : store_(std::move(store)) {}
  void write(std::string_view line) override {
    std::lock_guard<std::mutex> lock(store_->mutex);
    store_->lines.emplace_back(line);
    store_->changed.notify_all();
  }

 private:
  std::shared_ptr<shared_lines::store> store_;
};

}  // namespace

shared_lines::shared_lines(log_def::def_t kind) : store_(std::make_shared<store>()) {
  logkit::logger& logger = *log_ins(kind)->logger;
  logger.get_writer().add_destination(std::make_unique<store_lines>(store_));
  logger.flush_cached();
  // The lock is taken after the flush because write locks the same mutex. Clearing then drops what
  // arrived during the set-up, and counts start from zero.
  std::lock_guard<std::mutex> lock(store_->mutex);
  store_->lines.clear();
}

int shared_lines::count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(store_->mutex);
  int n = 0;
  for (const auto& line : store_->lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

std::vector<std::string> shared_lines::lines() const {
  std::lock_guard<std::mutex> lock(store_->mutex);
  return store_->lines;
}

int shared_lines::wait_for(const std::string& text, int n, std::chrono::milliseconds timeout) const {
  const auto deadline = clock_type::now() + timeout;
  std::unique_lock<std::mutex> lock(store_->mutex);
  for (;;) {
    int found = 0;
    // Counted in place, since count() would lock the mutex already held here.
    for (const auto& line : store_->lines) found += line.find(text) != std::string::npos ? 1 : 0;
    if (found >= n) return found;
    if (store_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      // Lines may have come in between the time-out and getting the lock back, so the count is
      // taken once more.
      found = 0;
      for (const auto& line : store_->lines) found += line.find(text) != std::string::npos ? 1 : 0;
      return found;
    }
  }
}

void noting_catch::proc_catch(boost::shared_ptr<http::request>, boost::shared_ptr<http::response> resp) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // "(none)" lets a test tell a response without a body from one whose body is empty.
    response_body = resp->body ? std::string(resp->body->data(), resp->body->size()) : std::string("(none)");
    response_status = resp->status;
  }
  // Raised after the fields are filled, so a test that waits for the count finds them written. The
  // throw comes last and leaves both in place.
  ++caught;
  if (throws_) throw std::runtime_error("capture strategy failed");
}

http::name_lookup fixed_names(boost::asio::io_service& io, name_table names) {
  boost::asio::io_service* loop = &io;
  // The table is copied into the look-up, but io is held by pointer and must outlive it.
  return [loop, names](const std::string& name, http::resolve_handler handler) {
    // Host names are the same in any case, as the system's look-up has them.
    const auto found = names.find(http::lower_text(name));
    if (found == names.end()) {
      // Posting the answer means the handler runs from the loop, not inside the look-up call.
      boost::asio::post(*loop, [handler] {
        handler(boost::asio::error::host_not_found, boost::asio::ip::tcp::resolver::iterator());
      });
      return;
    }
    const auto results = boost::asio::ip::tcp::resolver::results_type::create(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(found->second), 80), name, "http");
    boost::asio::post(*loop, [handler, results] { handler(boost::system::error_code(), results); });
  };
}

running_proxy::running_proxy(http::strategy_pair stgs, std::chrono::steady_clock::duration sweep_period,
                             name_table names)
    : server_(new http::server("127.0.0.1", "0", "", std::move(stgs), sweep_period)) {
  // The look-up is put in place before the thread starts, so run() begins with it set.
  if (!names.empty()) server_->set_name_lookup(fixed_names(server_->io(), std::move(names)));
  thread_ = std::thread([this] {
    server_->run();
    // Setting the flag under the mutex keeps the wake-up from falling between the waiter's check
    // and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    ran_out_ = true;
    done_.notify_all();
  });
}

bool running_proxy::stop_within(std::chrono::milliseconds limit) {
  server_->stop();
  std::unique_lock<std::mutex> lock(mutex_);
  // ran_out_ stays true once set, so a later call, such as the destructor's after a test's own
  // stop, returns without waiting.
  return done_.wait_for(lock, limit, [this] { return ran_out_; });
}

running_proxy::~running_proxy() {
  // The stop must be asked for before the join, because the thread ends when run() returns.
  stop_within(std::chrono::seconds(10));
  thread_.join();
}

}  // namespace http_test
