/*
 * Runs a small HTTPS server on a thread of its own, which handles one connection at a time. The
 * constructor makes the key and certificate, loads them into the TLS context and only then starts
 * the thread, because the serving loop uses all of it. The loop accepts, shakes hands, reads a
 * request head and sends the same short reply whatever was asked. Shutdown works through a flag
 * and a last connection that unblocks the accept.
 */
#include "tests/cloud/tls_test_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <stdexcept>

namespace cloud_test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const char kOpenssl[] = "/usr/bin/openssl";

// A P-256 key and a one-day certificate for 127.0.0.1, signed by itself.
void make_certificate(const std::string& key, const std::string& certificate) {
  const auto made = test_support::run_child(
      kOpenssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                 "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1"});
  // Thrown inside the constructor before the thread starts, so a failure leaves no thread to join.
  if (made.exit_code != 0) throw std::runtime_error("openssl req failed: " + made.err);
}

}  // namespace

tls_test_server::tls_test_server()
    : certificate_(folder_.path() + "/cert.pem"),
      tls_(asio::ssl::context::tls_server),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  const std::string key = folder_.path() + "/key.pem";
  make_certificate(key, certificate_);
  tls_.use_certificate_chain_file(certificate_);
  tls_.use_private_key_file(key, asio::ssl::context::pem);
  thread_ = std::thread([this] { serve(); });
}

tls_test_server::~tls_test_server() {
  // Must be set before the waking connection is made: serve() looks at the flag right after accept
  // returns and would otherwise treat the waker as a client.
  stopping_ = true;
  // A connection of our own wakes the blocking accept.
  boost::system::error_code ignored;
  tcp::socket waker(io_);
  waker.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

std::string tls_test_server::url(const std::string& path_and_query) const {
  return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path_and_query;
}

void tls_test_server::serve() {
  for (;;) {
    boost::system::error_code error;
    tcp::socket socket(io_);
    acceptor_.accept(socket, error);
    if (stopping_) return;
    if (error) continue;
    asio::ssl::stream<tcp::socket> stream(std::move(socket), tls_);
    stream.handshake(asio::ssl::stream_base::server, error);
    if (error) continue;  // the client refused the certificate
    ++handshakes_;
    asio::streambuf head;
    asio::read_until(stream, head, "\r\n\r\n", error);
    static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    // The size leaves out the terminating null of the literal, which would be one byte beyond the
    // announced length of 2.
    asio::write(stream, asio::buffer(kReply, sizeof kReply - 1), error);
    stream.shutdown(error);
  }
}

}  // namespace cloud_test
