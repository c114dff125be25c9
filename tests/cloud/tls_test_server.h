// A TLS server on 127.0.0.1 with a self-signed certificate made for the
// test (openssl, run as a child process), for checking that clients refuse a
// peer they cannot verify. A client that completes the handshake and sends a
// request gets "200 ok"; the server counts completed handshakes, so a test
// can tell a refused peer from a reply that failed later.
// Thread-safe: the counter may be read while clients run.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "tests/support/child_process.h"

namespace cloud_test {

class tls_test_server {
 public:
  // Makes the key and the certificate (subject and IP name 127.0.0.1) in a
  // folder of its own and starts serving on a port the system picks.
  tls_test_server();
  ~tls_test_server();
  tls_test_server(const tls_test_server&) = delete;
  tls_test_server& operator=(const tls_test_server&) = delete;

  // "https://127.0.0.1:<port>" + path_and_query.
  std::string url(const std::string& path_and_query) const;
  // The certificate file (PEM), for a client told to trust it.
  const std::string& certificate_file() const { return certificate_; }
  std::size_t handshakes_completed() const { return handshakes_.load(); }

 private:
  void serve();

  test_support::temp_folder folder_;
  std::string certificate_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> handshakes_{0};
  std::thread thread_;
};

}  // namespace cloud_test
