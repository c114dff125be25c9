/*
 * Answers HTTP requests with scripted replies, using blocking sockets and one thread per
 * connection. The accept thread hands each new socket to a thread running serve(), which reads a
 * request, has answer() record it and pick the reply, writes that with deliver(), and repeats
 * while the connection may stay open. mutex_ guards the routes, the records and the connection
 * list, while the atomic stopping_ is polled by the loops. The destructor sets stopping_ first,
 * then ends the accept thread, and only then the connections.
 */
#include "tests/support/http_test_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <strings.h>

namespace test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Shared by the serving thread and open_. The entry in open_ keeps the descriptor open after
// serve() returns, so the destructor never shuts down a number that has been reused for something
// else.
struct http_test_server::connection {
  explicit connection(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
};

namespace {

bool same_text_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const char* reason_of(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The io_context only owns the sockets; every operation on them is
// synchronous, on the thread that serves the connection.
asio::io_context& shared_io() {
  // Static, so it outlives the sockets of every server that is not itself a static object.
  static asio::io_context io;
  return io;
}

}  // namespace

std::string http_request_record::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (same_text_ignoring_case(key, name)) return value;
  return "";
}

std::string http_request_record::path() const { return target.substr(0, target.find('?')); }

std::string http_request_record::query_value(const std::string& name) const {
  const auto question = target.find('?');
  if (question == std::string::npos) return "";
  std::size_t start = question + 1;
  // For "/p?x=1&y=%20" and the name "y", the first item is [3, 6) "x=1" and the next [7, 12)
  // "y=%20", which gives "%20". The last item sets start to size + 1, which ends the loop. A
  // parameter without "=" gives "", just like an absent one.
  while (start <= target.size()) {
    std::size_t end = target.find('&', start);
    if (end == std::string::npos) end = target.size();
    const std::string item = target.substr(start, end - start);
    const auto equals = item.find('=');
    if (item.substr(0, equals) == name) return equals == std::string::npos ? "" : item.substr(equals + 1);
    start = end + 1;
  }
  return "";
}

std::optional<multipart_part> http_request_record::part(const std::string& name) const {
  for (const auto& p : parts)
    if (p.name == name) return p;
  return std::nullopt;
}

http_reply http_reply::text(int status, std::string body) {
  http_reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

http_test_server::http_test_server() : http_test_server("127.0.0.1") {}

http_test_server::http_test_server(const std::string& address, unsigned short port) : address_(address) {
  tcp::acceptor acceptor(shared_io());
  acceptor.open(tcp::v4());
  // Lets a server bind a port again while old connections to it linger in TIME_WAIT.
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(tcp::endpoint(asio::ip::make_address_v4(address), port));
  acceptor.listen();
  // Read back from the socket, since port 0 lets the system choose.
  port_ = acceptor.local_endpoint().port();
  // The descriptor leaves the acceptor, which would otherwise close it at the end of this
  // constructor; from here on the destructor closes it.
  listen_fd_ = acceptor.release();
  // Started last, as the thread uses listen_fd_. Clients that connect before it runs wait in the
  // listen queue.
  acceptor_ = std::thread([this] { accept_loop(); });
}

http_test_server::~http_test_server() {
  stopping_ = true;
  // shutdown() on a listening socket wakes a blocked accept() on Linux; on a
  // connected one it wakes a blocked read and makes writes fail.
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once this thread has ended, no connection can be added to open_, so the swap below takes them
  // all.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::pair<std::shared_ptr<connection>, std::thread>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but joined without it: a serving thread may still need mutex_ in
    // answer(), and joining it with the lock held would deadlock.
    open.swap(open_);
  }
  for (auto& [conn, thread] : open) {
    ::shutdown(conn->socket.native_handle(), SHUT_RDWR);
    thread.join();
  }
}

std::string http_test_server::base_url() const { return "http://" + address_ + ":" + std::to_string(port_); }

std::string http_test_server::url(const std::string& path_and_query) const { return base_url() + path_and_query; }

void http_test_server::route(const std::string& path, http_reply reply) {
  route(path, [reply](const http_request_record&) { return reply; });
}

void http_test_server::route(const std::string& path, handler fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(fn);
}

std::vector<http_request_record> http_test_server::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::size_t http_test_server::hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t count = 0;
  for (const auto& r : records_)
    if (r.path() == path) ++count;
  return count;
}

void http_test_server::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

void http_test_server::accept_loop() {
  while (!stopping_) {
    // SOCK_CLOEXEC keeps the connection out of programs the test starts; a copy held there would
    // keep it open after the server has closed its own.
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) break;
      continue;
    }
    auto conn = std::make_shared<connection>(shared_io());
    conn->socket.assign(tcp::v4(), fd);
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) break;  // the socket closes with conn
    open_.emplace_back(conn, std::thread([this, conn] { serve(conn); }));
  }
}

http_reply http_test_server::answer(const http_request_record& request) {
  handler fn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply is made, so a client that has its answer already finds the request
    // in requests() and hits(). Requests without a route are recorded too.
    records_.push_back(request);
    const auto found = routes_.find(request.path());
    if (found != routes_.end()) fn = found->second;
  }
  // The handler runs on a copy and without the lock, so it may call route() or requests() itself,
  // and a slow one does not hold up other connections.
  return fn ? fn(request) : http_reply::text(404, "not found");
}

namespace {

// Sleeps up to `ms`, in short steps, giving up early when the server stops.
void pause_unless_stopping(int ms, const std::atomic<bool>& stopping) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The short steps let the destructor end a long pause within about 5 ms. A pause of 0 or less
  // returns at once.
  while (!stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool send(tcp::socket& socket, const std::string& bytes) {
  beast::error_code ec;
  asio::write(socket, asio::buffer(bytes), ec);
  return !ec;
}

std::string head_of(const http_reply& reply) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.send_content_length) {
    // announced_length is written as it stands, unchecked, which is how a test sends a length that
    // is no number.
    const std::string length = reply.announced_length.empty() ? std::to_string(reply.body.size())
                                                               : reply.announced_length;
    head += "Content-Length: " + length + "\r\n";
  }
  return head + "\r\n";
}

// Writes the reply; false when the connection must end afterwards.
bool deliver(tcp::socket& socket, const http_reply& reply, const std::atomic<bool>& stopping) {
  using delivery = http_reply::delivery;
  switch (reply.how) {
    case delivery::whole:
      // Without a Content-Length only the end of the connection marks the end of the body, so the
      // result is false even when all was sent.
      return send(socket, head_of(reply) + reply.body) && reply.send_content_length;
    case delivery::slow: {
      pause_unless_stopping(reply.head_pause_ms >= 0 ? reply.head_pause_ms : reply.pause_ms, stopping);
      if (!send(socket, head_of(reply))) return false;
      // A piece size of 0 would never advance the loop. With 5 bytes in pieces of 2 it sends 2, 2
      // and 1, pausing after each, the last included.
      const std::size_t piece = reply.piece_bytes == 0 ? 1 : reply.piece_bytes;
      for (std::size_t at = 0; at < reply.body.size() && !stopping; at += piece) {
        if (!send(socket, reply.body.substr(at, piece))) return false;
        pause_unless_stopping(reply.pause_ms, stopping);
      }
      return reply.send_content_length;
    }
    case delivery::truncated:
      send(socket, head_of(reply) + reply.body.substr(0, reply.cut_after_bytes));
      return false;
    case delivery::endless: {
      http_reply announced = reply;
      // With no length set, the head promises 10^12 bytes, so the client goes on waiting for more.
      if (announced.announced_length.empty()) announced.announced_length = "1000000000000";
      if (!send(socket, head_of(announced))) return false;
      const std::string piece = reply.body.empty() ? std::string(1024, 'x') : reply.body;
      while (!stopping && send(socket, piece)) pause_unless_stopping(reply.pause_ms > 0 ? reply.pause_ms : 5, stopping);
      return false;
    }
  }
  return false;
}

}  // namespace

void http_test_server::serve(std::shared_ptr<connection> conn) {
  tcp::socket& socket = conn->socket;
  // Kept across requests: a read may take in bytes of the next request, which the next round must
  // find here. The parser serves one message only and is made anew.
  beast::flat_buffer buffer;
  while (!stopping_) {
    http::request_parser<http::string_body> parser;
    // Replaces Beast's smaller default for requests. A larger body fails the read and ends the
    // connection without a record.
    parser.body_limit(64u * 1024 * 1024);
    beast::error_code ec;
    // The header is read by itself so that an Expect can be answered before the body arrives; the
    // same parser then reads the rest.
    http::read_header(socket, buffer, parser, ec);
    if (ec) break;
    // libcurl waits for this before it sends a large upload.
    if (same_text_ignoring_case(std::string(parser.get()[http::field::expect]), "100-continue") &&
        !send(socket, "HTTP/1.1 100 Continue\r\n\r\n"))
      break;
    http::read(socket, buffer, parser, ec);
    if (ec) break;
    const auto& request = parser.get();

    http_request_record record;
    record.method = std::string(request.method_string());
    record.target = std::string(request.target());
    // Beast gives the version as 11 for HTTP/1.1: 11 / 10 is 1 and 11 % 10 is 1.
    record.request_line = record.method + " " + record.target + " HTTP/" + std::to_string(request.version() / 10) +
                          "." + std::to_string(request.version() % 10);
    for (const auto& field : request) record.headers.emplace_back(field.name_string(), field.value());
    record.body = request.body();
    const std::string content_type = record.header("Content-Type");
    if (content_type.rfind("multipart/form-data", 0) == 0) record.parts = parse_multipart(content_type, record.body);

    const http_reply reply = answer(record);
    if (!deliver(socket, reply, stopping_) || !request.keep_alive()) break;
  }
  beast::error_code ignored;
  // Tells the client that the reply has ended. Dropping `conn` would not do so, because open_
  // still holds the socket.
  socket.shutdown(tcp::socket::shutdown_both, ignored);
}

}  // namespace test_support
