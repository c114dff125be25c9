// The byte channels, the error category and the capture strategies, each on
// its own: real sockets on 127.0.0.1, real files in the test's home.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <boost/asio/io_service.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/make_shared.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "http/http_error.h"
#include "http/log_bio.h"
#include "http/not_catch.h"
#include "http/qq_fram_catch.h"
#include "http/socket_bio.h"
#include "tests/http/proxy_test_kit.h"
#include "tests/http/script_bio.h"

namespace http_test {
namespace {

using boost::asio::ip::tcp;

TEST(http_error, messages_by_value) {
  // Values 0, 3 and 9 have no message of their own and share one fallback text, so giving one of
  // them a meaning must change its row here. The texts are compared whole, so the spelling counts.
  const std::pair<int, const char*> cases[] = {
      {0, "unknow error"}, {1, "empty data"},    {2, "timeout"},        {3, "unknow error"},
      {4, "parse error"},  {5, "head too long"}, {6, "refused target"}, {7, "stalled"},
      {8, "method not carried"}, {9, "unknow error"},
  };
  for (const auto& c : cases) EXPECT_EQ(http::http_category().message(c.first), c.second) << c.first;
  EXPECT_STREQ(http::http_category().name(), "http error");
}

TEST(log_bio, copies_exactly_the_written_bytes_in_order_and_nothing_read) {
  boost::asio::io_service io;
  script_bio inner(io, "read side bytes");
  // The capture file lands in the test's home. The block below destroys the log channel before the
  // file is opened, so the check sees the file as the channel leaves it.
  const std::string path = std::string(::getenv("HOME")) + "/trace.bin";
  {
    http::log_bio bio(&inner, path);
    char buf[64];
    std::string got;
    bio.read(buf, sizeof buf, [&](const http::io_over_evt& e) { got.assign(buf, e.bytes); });
    bio.write("first\r\n", 7, [](const http::io_over_evt&) {});
    // The explicit length keeps the leading zero byte. Built from the bare literal, the string
    // would be empty. A trace that treated its data as C text would lose these 7 bytes.
    bio.write(std::string("\0second", 7).data(), 7, [](const http::io_over_evt&) {});
    io.run();
    EXPECT_EQ(got, "read side bytes");
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  // 14 is the two writes of 7 bytes each. The 15 bytes that were read must not show up here, which
  // proves that reads are not copied.
  EXPECT_EQ(file.str(), std::string("first\r\n\0second", 14));
  EXPECT_EQ(inner.written(), std::string("first\r\n\0second", 14));
}

// Resolves `host` as the upstream side would; the port and the error.
struct resolved {
  // Starts at 80 and is handed on by reference, so it still reads 80 when the Host text names no
  // port or is refused.
  int port;
  boost::system::error_code error;
  std::string address;
};

// Runs one lookup to its end on a private I/O service. The handler writes into `out` by reference,
// which holds because io.run() returns before the locals go away.
resolved resolve_host(const std::string& host) {
  boost::asio::io_service io;
  tcp::resolver resolver(io);
  auto requ = boost::make_shared<http::request>();
  requ->headers.push_back({"Host", host});
  resolved out{80, {}, ""};
  http::resolver_by_requ_host(io, http::system_name_lookup(resolver), requ, out.port,
                              [&](const boost::system::error_code& e, tcp::resolver::iterator it) {
                                out.error = e;
                                // A default-constructed iterator marks the end of the results, so
                                // an empty result is not dereferenced and the address stays empty.
                                if (!e && it != tcp::resolver::iterator())
                                  out.address = it->endpoint().address().to_string();
                              });
  io.run();
  return out;
}

TEST(resolver_by_requ_host, port_comes_from_a_two_part_host) {
  const struct {
    const char* host;
    int port;
    bool resolves;
  } cases[] = {
      {"127.0.0.1:8080", 8080, true},
      {"127.0.0.1", 80, true},
      {"localhost:65535", 65535, true},
      {"[::1]:8080", 8080, true},  // an IPv6 literal in brackets, then its port
  };
  for (const auto& c : cases) {
    const resolved r = resolve_host(c.host);
    EXPECT_EQ(r.port, c.port) << c.host;
    EXPECT_EQ(!r.error, c.resolves) << c.host << " " << r.error.message();
  }
}

TEST(resolver_by_requ_host, port_outside_1_to_65535_is_refused) {
  // 0 and 65536 lie just outside the range, -1 and "http" are not port numbers, and "a:1:2" has
  // one colon too many for a host and a port.
  for (const char* host : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:http", "a:1:2"}) {
    const resolved r = resolve_host(host);
    EXPECT_EQ(r.error, http::make_http_error(http::refused_target)) << host;
    EXPECT_EQ(r.port, 80) << host;
  }
}

TEST(socket_bio, first_write_resolves_and_connects_once_and_later_writes_go_straight) {
  scripted_origin origin({});
  origin.read_until_idle_ms = 300;
  boost::asio::io_service io;
  tcp::resolver resolver(io);
  tcp::socket socket(io);
  auto requ = boost::make_shared<http::request>();
  requ->headers.push_back({"Host", origin.host()});
  http::socket_bio bio(&socket, false);
  // Counts how often the channel asks for a lookup. The second write goes over the connection the
  // first one made, so the count must stay at 1.
  int resolutions = 0;
  bio.set_resolver([&](http::resolve_handler h) {
    ++resolutions;
    // bio.port goes in by reference, so the port read from the Host header is the one the channel
    // connects to. The check against origin.port() below relies on this.
    http::resolver_by_requ_host(io, http::system_name_lookup(resolver), requ, bio.port, std::move(h));
  });
  std::vector<boost::system::error_code> results;
  bio.write("one,", 4, [&](const http::io_over_evt& e) {
    results.push_back(e.error);
    // The second write starts inside the first one's completion, when the connection is already
    // up. Started side by side, the two would test something else: a write during the lookup.
    bio.write("two", 3, [&](const http::io_over_evt& e2) { results.push_back(e2.error); });
  });
  io.run();
  // An ASSERT rather than an EXPECT, since the lines below index both entries.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0]);
  EXPECT_FALSE(results[1]);
  EXPECT_EQ(resolutions, 1);
  EXPECT_EQ(bio.port, origin.port());
  socket.close();
  // The origin's thread records the bytes once it has read them.
  for (int i = 0; i < 1000 && (origin.received().empty() || origin.received().at(0).size() < 7); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above ends at 7 bytes, 4 for "one," and 3 for "two", or after 1000 rounds of 10 ms,
  // about ten seconds. One connection carrying both pieces in order shows that the second write
  // did not connect again.
  EXPECT_EQ(origin.connections(), 1u);
  EXPECT_EQ(origin.received().at(0), "one,two");
}

// The client side of a reply at hand: with batching the blocks stay in the
// sender's queue until the shutdown, which sends them with the FIN; without
// it every block leaves as it is written.
TEST(socket_bio, batched_writes_are_held_until_the_shutdown) {
  const std::string blocks[] = {std::string(241, 'h'), std::string(8196, 'a'), std::string(4088, 'z')};
  // 12525 bytes, the figure that both passes compare the socket queues with.
  const int total = 241 + 8196 + 4088;
  for (const bool batching : {true, false}) {
    boost::asio::io_service io;
    // Port 0 lets the system pick a free port, which local_endpoint() then reports to the
    // connecting side.
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket peer(io);
    // This blocking connect can finish before accept is called, because the system completes the
    // handshake for a listening socket. That lets one thread play both ends.
    peer.connect(acceptor.local_endpoint());
    tcp::socket served(io);
    acceptor.accept(served);
    // Turns off the system's own delay of small segments. Whatever is held back in the batching
    // pass is then held by the batching, and the other pass is not slowed.
    served.set_option(tcp::no_delay(true));
    // The socket is already connected and no resolver is set, so the flag is true here. The tests
    // that connect on their first write pass false.
    http::socket_bio bio(&served, true);
    if (batching) bio.batch_writes();
    EXPECT_EQ(bio.batching(), batching);
    std::size_t done = 0;
    // A named std::function, so that the handler can pass itself to the next write. It is captured
    // by reference and has to stay alive until io.run() returns.
    std::function<void(const http::io_over_evt&)> next = [&](const http::io_over_evt& e) {
      // Inside a lambda the ASSERT leaves just the lambda. A failed write thus ends the chain with
      // `done` below 3, and the check after io.run() stops the test.
      ASSERT_FALSE(e.error);
      // The first completion makes `done` 1 and writes blocks[1], the second makes it 2 and writes
      // blocks[2], and the third makes it 3 and starts nothing, so io.run() can return.
      if (++done < 3) bio.write(blocks[done].data(), blocks[done].size(), next);
    };
    bio.write(blocks[0].data(), blocks[0].size(), next);
    io.run();
    ASSERT_EQ(done, 3u);
    auto peer_can_read = [&peer] {
      int bytes = -1;
      // FIONREAD tells how many bytes wait to be read without taking any, so the full text is
      // still there for the read loop at the end.
      EXPECT_EQ(::ioctl(peer.native_handle(), FIONREAD, &bytes), 0);
      return bytes;
    };
    if (batching) {
      int queued = -1;
      // SIOCOUTQ also counts bytes that were sent but not yet acknowledged. A full queue alone
      // would not prove that nothing left, hence the second check that the peer has nothing to
      // read.
      ASSERT_EQ(::ioctl(served.native_handle(), SIOCOUTQ, &queued), 0);
      EXPECT_EQ(queued, total);
      EXPECT_EQ(peer_can_read(), 0);
    } else {
      // Delivery takes a moment even on the loopback, so this polls for up to 3000 rounds of 10
      // ms, about 30 seconds, before the check below decides.
      for (int i = 0; i < 3000 && peer_can_read() < total; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(peer_can_read(), total);
    }
    served.shutdown(tcp::socket::shutdown_both);
    std::string got;
    boost::system::error_code error;
    char buf[4096];
    while (!error) got.append(buf, peer.read_some(boost::asio::buffer(buf), error));
    // End of file, and not a reset, shows that the shutdown let the held bytes go out first and
    // then closed the stream in order.
    EXPECT_EQ(error, boost::asio::error::eof);
    EXPECT_EQ(got, blocks[0] + blocks[1] + blocks[2]);
  }
}

TEST(socket_bio, failed_resolution_fails_every_write_without_connecting) {
  boost::asio::io_service io;
  tcp::socket socket(io);
  http::socket_bio bio(&socket, false);
  bio.set_resolver([&](http::resolve_handler h) {
    // Answers through the I/O service, as a real lookup would, and not inside the call that asked.
    // The end iterator stands for a result with no endpoints.
    io.post([h] { h(boost::asio::error::host_not_found, tcp::resolver::iterator()); });
  });
  std::vector<boost::system::error_code> results;
  bio.write("x", 1, [&](const http::io_over_evt& e) {
    results.push_back(e.error);
    // The second write must report the lookup's error too. Lookups are not counted here, so the
    // test holds whether the channel remembers the failure or asks again.
    bio.write("y", 1, [&](const http::io_over_evt& e2) { results.push_back(e2.error); });
  });
  io.run();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], boost::asio::error::host_not_found);
  EXPECT_EQ(results[1], boost::asio::error::host_not_found);
  // The socket was never opened by hand, so an open one would mean that the channel tried to
  // connect without an address.
  EXPECT_FALSE(socket.is_open());
}

TEST(socket_bio, refused_connect_fails_the_write) {
  // A port that was just free: nothing listens there.
  unsigned short port;
  {
    // The probe lives just for this block. Its end gives the port up, and the number is kept for
    // the Host header below.
    scripted_origin probe({});
    port = probe.port();
  }
  boost::asio::io_service io;
  tcp::resolver resolver(io);
  tcp::socket socket(io);
  auto requ = boost::make_shared<http::request>();
  requ->headers.push_back({"Host", "127.0.0.1:" + std::to_string(port)});
  http::socket_bio bio(&socket, false);
  bio.set_resolver([&](http::resolve_handler h) {
    http::resolver_by_requ_host(io, http::system_name_lookup(resolver), requ, bio.port, h);
  });
  boost::system::error_code result;
  bio.write("x", 1, [&](const http::io_over_evt& e) { result = e.error; });
  io.run();
  // Accepts whichever error the system reports. `result` starts as success, so a handler that
  // never runs fails the test as well.
  EXPECT_TRUE(result);
}

// --- capture strategies ---

std::string gzip(const std::string& text) {
  std::string out;
  boost::iostreams::filtering_ostream os;
  // The order matters: the compressor goes in first and the string sink last, so bytes written to
  // the stream are packed on their way into `out`.
  os.push(boost::iostreams::gzip_compressor());
  os.push(boost::iostreams::back_inserter(out));
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closes the chain, which makes the compressor write its last block and the gzip trailer.
  // Without it `out` would be returned incomplete.
  os.reset();
  return out;
}

// A missing file and an empty one both give "". Tests that need to tell them apart pass `exists`.
std::string read_file(const std::string& path, bool* exists = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = static_cast<bool>(in);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

boost::shared_ptr<http::fix_buf_t> buffer_of(const std::string& bytes) {
  auto buf = boost::make_shared<http::fix_buf_t>();
  // The result of put is not looked at, and a buffer refuses what does not fit whole. Callers must
  // stay within fix_buf_t::capacity, or the body would come out empty.
  buf->put(bytes.begin(), bytes.end());
  return buf;
}

class qq_fram_catch_test : public ::testing::Test {
 protected:
  // The host setting is in place before the strategy is made, so it counts whether the strategy
  // reads it on construction or on each request.
  void SetUp() override {
    ::setenv("VELMORA_SETTING_FARM_GAME_HOST", "farm.example.test", 1);
    // The result of mkdir is not used, so a folder that already exists is simply used again. Tests
    // therefore keep to their own target names.
    dir_ = std::string(::getenv("HOME")) + "/catch";
    ::mkdir(dir_.c_str(), 0700);
    // Widens the path one char at a time, which is right for ASCII paths alone.
    stg_ = boost::make_shared<http::qq_fram_catch>(std::wstring(dir_.begin(), dir_.end()));
  }

  boost::shared_ptr<http::request> requ(const std::string& method, const std::string& uri,
                                        const std::string& host = "farm.example.test") {
    auto r = boost::make_shared<http::request>();
    r->method = method;
    r->uri = uri;
    r->headers.push_back({"Host", host});
    return r;
  }

  // Hands `stg` a POST of `uri` with both bodies, as a finished exchange.
  void capture(http::qq_fram_catch& stg, const std::string& uri, const std::string& requ_body,
               const std::string& resp_body) {
    // The reply made here has no Content-Encoding header, so its body is expected in the file just
    // as given.
    auto rq = requ("POST", uri);
    rq->body = buffer_of(requ_body);
    auto rs = boost::make_shared<http::response>();
    rs->body = buffer_of(resp_body);
    stg.proc_catch(rq, rs);
  }

  std::string dir_;
  boost::shared_ptr<http::qq_fram_catch> stg_;
};

TEST_F(qq_fram_catch_test, wants_posts_to_the_game_hosts_cgi_calls_only) {
  // Each refused row breaks one condition: the method GET, a path outside /cgi-bin/, a foreign
  // host, or "post" in lower case. The accepted rows show that an absolute target, a subdomain and
  // a port in Host do no harm.
  const struct {
    const char* method;
    const char* uri;
    const char* host;
    bool wanted;
  } cases[] = {
      {"POST", "/cgi-bin/x?a=1", "farm.example.test", true},
      {"GET", "/cgi-bin/x?a=1", "farm.example.test", false},
      {"POST", "http://farm.example.test/cgi-bin/x", "farm.example.test", true},
      {"POST", "/cgi-bin/x", "s1.farm.example.test:8080", true},
      {"POST", "/static/x", "farm.example.test", false},
      {"POST", "/cgi-bin/x", "other.test", false},
      {"post", "/cgi-bin/x", "farm.example.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(stg_->cacu_need(requ(c.method, c.uri, c.host)), c.wanted) << c.uri;
  // The same request that the other strategy accepts is turned down here, so the answer comes from
  // the strategy and not from the request.
  EXPECT_FALSE(http::not_catch().cacu_need(requ("POST", "/cgi-bin/x")));
}

TEST_F(qq_fram_catch_test, writes_both_bodies_named_after_the_target) {
  auto rq = requ("POST", "/cgi-bin/x?a=1");
  rq->body = buffer_of("uid=7&farm=1");
  auto rs = boost::make_shared<http::response>();
  rs->body = buffer_of("{\"ok\":1}");
  stg_->proc_catch(rq, rs);
  // In the name "/" and "?" become "_" while "-" and "=" stay, so "/cgi-bin/x?a=1" gives
  // "_cgi-bin_x_a=1" plus the suffix.
  EXPECT_EQ(read_file(dir_ + "/_cgi-bin_x_a=1.resp"), "{\"ok\":1}");
  EXPECT_EQ(read_file(dir_ + "/_cgi-bin_x_a=1.requ"), "uid=7&farm=1");

  // The same target again replaces both.
  rq->body = buffer_of("second");
  // A reply without a body still has to replace the earlier file with an empty one. Otherwise the
  // new request would sit beside the old reply.
  rs->body.reset();
  stg_->proc_catch(rq, rs);
  bool exists = false;
  EXPECT_EQ(read_file(dir_ + "/_cgi-bin_x_a=1.resp", &exists), "");
  EXPECT_TRUE(exists);
  EXPECT_EQ(read_file(dir_ + "/_cgi-bin_x_a=1.requ"), "second");
}

TEST_F(qq_fram_catch_test, gzip_replies_are_stored_decompressed) {
  for (const char* coding : {"gzip", "x-gzip"}) {
    auto rq = requ("POST", "/cgi-bin/z");
    auto rs = boost::make_shared<http::response>();
    rs->headers.push_back({"Content-Encoding", coding});
    rs->body = buffer_of(gzip("{\"farm\":[1,2,3]}"));
    stg_->proc_catch(rq, rs);
    EXPECT_EQ(read_file(dir_ + "/_cgi-bin_z.resp"), "{\"farm\":[1,2,3]}") << coding;
  }
}

TEST_F(qq_fram_catch_test, truncated_gzip_body_writes_what_was_decompressed) {
  std::string text;
  // Scattered numbers ("0,7919,5831,...") keep the text from packing down to almost nothing, so
  // that half of the packed bytes still holds data to decompress.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + ",";
  const std::string packed = gzip(text);
  ASSERT_GT(packed.size(), 1000u);
  auto rq = requ("POST", "/cgi-bin/cut");
  auto rs = boost::make_shared<http::response>();
  rs->headers.push_back({"Content-Encoding", "gzip"});
  // Cutting at half also removes the gzip trailer, so the stream ends in the middle of its data.
  rs->body = buffer_of(packed.substr(0, packed.size() / 2));
  stg_->proc_catch(rq, rs);
  const std::string stored = read_file(dir_ + "/_cgi-bin_cut.resp");
  EXPECT_FALSE(stored.empty());
  EXPECT_LT(stored.size(), text.size());
  // What was stored must be an exact beginning of the text, not merely shorter: no garbage after
  // the cut.
  EXPECT_EQ(text.compare(0, stored.size(), stored), 0);
}

TEST_F(qq_fram_catch_test, decompressed_output_is_capped) {
  // Zero bytes pack extremely well, so three times the output limit still fits into one captured
  // body.
  const std::string packed = gzip(std::string(3 * http::qq_fram_catch::kMaxInflated, '\0'));
  // Guards the setup: a packed body over the capacity would be refused by the buffer, and the
  // limit would never be reached.
  ASSERT_LT(packed.size(), http::fix_buf_t::capacity);
  auto rq = requ("POST", "/cgi-bin/bomb");
  auto rs = boost::make_shared<http::response>();
  rs->headers.push_back({"Content-Encoding", "gzip"});
  rs->body = buffer_of(packed);
  stg_->proc_catch(rq, rs);
  // Equality pins both sides: output stops at the limit, and what came before it is kept.
  EXPECT_EQ(read_file(dir_ + "/_cgi-bin_bomb.resp").size(), http::qq_fram_catch::kMaxInflated);
}

TEST_F(qq_fram_catch_test, body_that_is_not_gzip_throws_and_writes_nothing) {
  auto rq = requ("POST", "/cgi-bin/bad");
  auto rs = boost::make_shared<http::response>();
  rs->headers.push_back({"Content-Encoding", "gzip"});
  rs->body = buffer_of("plain text, not gzip");
  EXPECT_ANY_THROW(stg_->proc_catch(rq, rs));
  // Starts as true, so the check passes only if read_file really found no file.
  bool exists = true;
  read_file(dir_ + "/_cgi-bin_bad.resp", &exists);
  EXPECT_FALSE(exists);
}

TEST_F(qq_fram_catch_test, file_name_keeps_only_safe_characters_and_is_capped) {
  EXPECT_EQ(http::qq_fram_catch::file_name_for("/cgi-bin/x?a=1&b=2"), "_cgi-bin_x_a=1_b=2");
  EXPECT_EQ(http::qq_fram_catch::file_name_for("http://h.test:80/cgi-bin/x"), "http___h_test_80_cgi-bin_x");
  // Dots are replaced as well as slashes and backslashes, so no ".." survives to lead out of the
  // folder.
  EXPECT_EQ(http::qq_fram_catch::file_name_for("/cgi-bin/..\\..\\x y\"*\n"), "_cgi-bin_______x_y___");
  // Works on bytes, not characters: the three bytes of one UTF-8 character give three underscores,
  // after the one for the slash.
  EXPECT_EQ(http::qq_fram_catch::file_name_for("/cgi-bin/\xe4\xb8\xad"), "_cgi-bin____");
  // 1009 bytes go in, 9 for the prefix and 1000 letters, and the name is cut to the limit.
  const std::string long_name = http::qq_fram_catch::file_name_for("/cgi-bin/" + std::string(1000, 'a'));
  EXPECT_EQ(long_name.size(), http::qq_fram_catch::kMaxNameBytes);

  auto rq = requ("POST", "/cgi-bin/" + std::string(1000, 'a'));
  rq->body = buffer_of("r");
  stg_->proc_catch(rq, boost::make_shared<http::response>());
  // The suffix comes on top of the capped name, so the limit must leave room for ".requ" within
  // what the file system allows.
  EXPECT_EQ(read_file(dir_ + "/" + long_name + ".requ"), "r");
}

TEST_F(qq_fram_catch_test, proc_catch_for_an_unwanted_request_writes_nothing) {
  auto rq = requ("GET", "/cgi-bin/g");
  // proc_catch applies the method, host and path test itself, so a caller that skips cacu_need
  // still writes no file for a GET.
  stg_->proc_catch(rq, boost::make_shared<http::response>());
  bool exists = true;
  read_file(dir_ + "/_cgi-bin_g.requ", &exists);
  EXPECT_FALSE(exists);
}

TEST_F(qq_fram_catch_test, capture_files_are_replaced_whole_and_earlier_readers_keep_theirs) {
  capture(*stg_, "/cgi-bin/w", "first request body", "first reply body");
  // Readers that opened the files before the next capture keep the earlier
  // files whole: the new files take the names, they are not written into
  // the old ones.
  const std::string resp_path = dir_ + "/_cgi-bin_w.resp";
  const std::string requ_path = dir_ + "/_cgi-bin_w.requ";
  std::ifstream old_resp(resp_path, std::ios::binary);
  std::ifstream old_requ(requ_path, std::ios::binary);
  ASSERT_TRUE(old_resp && old_requ);
  capture(*stg_, "/cgi-bin/w", "2nd", "second");
  // The old streams are read only now, after the second capture. Had the new text been written
  // into the same files, it would show up here.
  std::stringstream earlier_resp, earlier_requ;
  earlier_resp << old_resp.rdbuf();
  earlier_requ << old_requ.rdbuf();
  EXPECT_EQ(earlier_resp.str(), "first reply body");
  EXPECT_EQ(earlier_requ.str(), "first request body");
  EXPECT_EQ(read_file(resp_path), "second");
  EXPECT_EQ(read_file(requ_path), "2nd");
  // Nothing but the two files is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    // The folder may hold files of other tests, so names are filtered by prefix. A leftover
    // working file named after the target would be caught too.
    if (name.rfind("_cgi-bin_w.", 0) == 0) names.push_back(name);
  }
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_cgi-bin_w.requ", "_cgi-bin_w.resp"}));
}

TEST_F(qq_fram_catch_test, capture_folder_that_is_gone_is_logged) {
  shared_lines data(log_def::data_log);
  http::qq_fram_catch gone(L"/nonexistent/catch");
  EXPECT_NO_THROW(capture(gone, "/cgi-bin/lost", "r", "s"));
  // One line for each file: failing to write the reply does not keep the request from being tried,
  // and neither failure reaches the caller as an exception.
  EXPECT_EQ(data.count("cannot write /nonexistent/catch/_cgi-bin_lost.resp"), 1);
  EXPECT_EQ(data.count("cannot write /nonexistent/catch/_cgi-bin_lost.requ"), 1);
}

}  // namespace
}  // namespace http_test
