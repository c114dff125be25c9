// A small HTTP/1.1 server for tests, listening on 127.0.0.1 on a port the
// system picks. Tests script what it answers (status, headers, cookies, a
// body sent whole, slowly, cut short or never ending) and read back a record
// of every request it received, multipart parts included, so they can assert
// what a client put on the wire.
//
//   test_support::http_test_server server;
//   server.route("/svc.php", test_support::http_reply::text(200, R"({"result":"true","data":"ok"})"));
//   ... client GETs server.url("/svc.php?__echo=json") ...
//   EXPECT_EQ(server.hits("/svc.php"), 1u);
//   EXPECT_EQ(server.requests()[0].query_value("fun"), "getCubeList");
//
// Routes match the path of a request target (the text before "?"); a request
// without a route answers 404 "not found". Each connection is served on a
// thread of its own and kept alive between requests, as a real server would.
// Thread-safe: routes may be changed and records read while clients run. The
// destructor closes every connection, ending slow and endless replies.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// One part of a multipart/form-data request body.
struct multipart_part {
  std::string name;          // the part's name="..." parameter
  std::string filename;      // its filename="..." parameter; empty when absent
  std::string content_type;  // its Content-Type header; empty when absent
  std::string body;          // the part's bytes
};

// One request as the server read it.
struct http_request_record {
  std::string method;  // "GET", "POST", ...
  std::string target;  // the request target as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  std::vector<multipart_part> parts;  // filled for multipart/form-data bodies

  // The request line as sent: method, target and version.
  std::string request_line;
  // The first header of that name (case-insensitive); "" when absent.
  std::string header(const std::string& name) const;
  // The text before "?" in the target.
  std::string path() const;
  // The raw (undecoded) value of the first query parameter of that name, or
  // "" when absent.
  std::string query_value(const std::string& name) const;
  // A copy of the first part of that name; empty when there is none.
  std::optional<multipart_part> part(const std::string& name) const;
};

// What the server answers to one request.
struct http_reply {
  enum class delivery {
    whole,      // head and body at once
    slow,       // the body in pieces of `piece_bytes`, `pause_ms` apart
    truncated,  // announces the whole body, sends `cut_after_bytes`, closes
    endless,    // announces `announced_length` (or the body size) and sends
                // the body again and again until the client goes away
  };

  int status = 200;
  // Extra header lines, in order, names as given (repeat "Set-Cookie" for
  // several cookies). Written before the Content-Length line.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  delivery how = delivery::whole;
  std::size_t piece_bytes = 1;
  int pause_ms = 0;            // also a pause before the head, for slow
  int head_pause_ms = -1;      // the pause before a slow head instead; -1: pause_ms
  std::size_t cut_after_bytes = 0;
  // The Content-Length text to announce instead of the body's size (a huge
  // or a broken length); empty for the body's size.
  std::string announced_length;
  // False leaves the Content-Length line out; the body then ends with the
  // connection.
  bool send_content_length = true;

  static http_reply text(int status, std::string body);
};

class http_test_server {
 public:
  using handler = std::function<http_reply(const http_request_record&)>;

  // Binds 127.0.0.1 on an ephemeral port and starts serving.
  http_test_server();
  // The same on another loopback address (127.0.0.2...), for tests that
  // need several hosts; with a `port` other than 0 on that port (a host
  // that comes back where it was). Throws when it cannot be bound.
  explicit http_test_server(const std::string& address, unsigned short port = 0);
  ~http_test_server();
  http_test_server(const http_test_server&) = delete;
  http_test_server& operator=(const http_test_server&) = delete;

  unsigned short port() const { return port_; }
  // "http://<address>:<port>", no trailing slash.
  std::string base_url() const;
  // base_url() + path_and_query.
  std::string url(const std::string& path_and_query) const;

  // Answers every request for `path` with `reply`.
  void route(const std::string& path, http_reply reply);
  // Answers every request for `path` with what `fn` returns (called on the
  // connection's thread).
  void route(const std::string& path, handler fn);

  // Copies of every request received so far, in arrival order.
  std::vector<http_request_record> requests() const;
  // How many requests for `path` arrived.
  std::size_t hits(const std::string& path) const;
  // How many connections were accepted.
  std::size_t connections() const { return connections_.load(); }
  void clear_requests();

 private:
  struct connection;
  void accept_loop();
  void serve(std::shared_ptr<connection> conn);
  http_reply answer(const http_request_record& request);

  std::string address_;
  int listen_fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  std::thread acceptor_;

  mutable std::mutex mutex_;  // guards routes_, records_, open_
  std::map<std::string, handler> routes_;
  std::vector<http_request_record> records_;
  std::vector<std::pair<std::shared_ptr<connection>, std::thread>> open_;
};

// Parses a multipart/form-data body with the boundary of `content_type` (the
// request's Content-Type header). Malformed bodies give the parts found so far.
std::vector<multipart_part> parse_multipart(const std::string& content_type, const std::string& body);

}  // namespace test_support
