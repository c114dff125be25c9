// What the memory cache costs the proxy's process: a reply far larger than
// any entry passes through a proxy running in a process of its own
// (proxy_peer), whose memory the test then reads.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "tests/http/cache_test_kit.h"
#include "tests/http/proxy_test_kit.h"
#include "tests/support/child_process.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

// An origin on 127.0.0.1 that answers every connection with `head` and then
// `body_size` bytes of a pattern, sent block by block (never held whole).
class streaming_origin {
 public:
  streaming_origin(std::string head, std::size_t body_size)
      : head_(std::move(head)), body_size_(body_size), listen_fd_(listen_loopback(port_, 8)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~streaming_origin() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stopping_) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++requests_;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      send_all(fd, head_);
      std::string block(65536, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
      for (std::size_t sent = 0; sent < body_size_ && !stopping_; sent += block.size()) {
        send_all(fd, block.substr(0, std::min(block.size(), body_size_ - sent)));
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }

  std::string head_;
  std::size_t body_size_;
  unsigned short port_ = 0;
  int listen_fd_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Sends a GET of `path` through the proxy and counts the reply's bytes.
std::size_t fetch_size(unsigned short proxy_port, const streaming_origin& origin, const std::string& path) {
  const int fd = connect_loopback(proxy_port);
  if (fd < 0) return 0;
  send_all(fd, "GET " + path + " HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
  std::size_t total = 0;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return total;
}

struct memory {
  std::uint64_t resident = 0;
  std::uint64_t peak = 0;
};

// The peer's resident and peak resident bytes.
memory memory_of(test_support::running_child& peer) {
  peer.write("memory\n");
  std::istringstream figures(peer.read_line());
  memory m;
  figures >> m.resident >> m.peak;
  return m;
}

TEST(cache_memory, huge_404_passes_in_bounded_memory_and_is_not_kept) {
  const std::size_t body = 300u * 1000 * 1000;
  const std::string head = "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n";
  streaming_origin origin(head, body);
  // Under AddressSanitizer freed blocks wait in a quarantine of 256 MB by
  // default, which is the sanitizer's memory, not the proxy's: keep it
  // small for the peer. Other builds read nothing of this.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=1";
  ::setenv("ASAN_OPTIONS", options.c_str(), 1);
  test_support::running_child peer(test_support::binary_folder() + "/proxy_peer", {fresh_folder("proxy_peer")});
  const int port = std::stoi(peer.read_line());
  ASSERT_GT(port, 0);
  const memory before = memory_of(peer);
  EXPECT_EQ(fetch_size(static_cast<unsigned short>(port), origin, "/huge-404"), head.size() + body);
  // Not kept: the next request for it reaches the origin again.
  EXPECT_EQ(fetch_size(static_cast<unsigned short>(port), origin, "/huge-404"), head.size() + body);
  EXPECT_EQ(origin.requests(), 2);
  const memory after = memory_of(peer);
  EXPECT_GT(before.resident, 0u);
  EXPECT_LT(after.resident - before.resident, 32u << 20);
  EXPECT_LT(after.peak - before.resident, 32u << 20);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow and run-time alone take some 60 MB: only the
  // growth counts there.
  EXPECT_LT(after.resident, 64u << 20);
  EXPECT_LT(after.peak, 64u << 20);
#endif
  EXPECT_EQ(peer.finish(), 0);
}

}  // namespace
}  // namespace http_test
