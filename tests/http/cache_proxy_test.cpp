// The cache chain end to end: the real proxy with power_caches_ctrl over a
// private cache folder, a scripted origin on 127.0.0.1 behind it and raw
// clients in front of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>

#include "http/interceptor.h"
#include "http/lingering_close.h"
#include "http/mem_cache.h"
#include "http/not_catch.h"
#include "http/power_caches_ctrl.h"
#include "platform/file_lock.h"
#include "tests/http/cache_test_kit.h"
#include "tests/http/proxy_test_kit.h"

namespace http_test {
namespace {

using namespace std::chrono_literals;

// Byte i is (7i + i/251) mod 256. The i/251 term breaks the 256-byte period of 7i: byte 0 is 0,
// byte 256 is 1793 mod 256 = 1. A block lost, repeated or moved by 256 bytes therefore shows in a
// comparison.
std::string image_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return body;
}

// Content-Length is taken from the same size as the body, so the reply counts as complete; a test
// that needs a cut reply builds its own head.
std::string image_reply(std::size_t size) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
         image_body(size);
}

// The body is exactly the 9 bytes that Content-Length states. Tests compare whole replies, so head
// and body have to change together.
const char kNotFound[] = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot here!";

// Each test gets an empty cache folder, an empty memory store and its own proxy. The usual course
// is to send a request, wait until its exchange is released, and only then look at entries, log
// counts and origin connections.
class cache_proxy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_folder("http_cache");
    // The memory store is one instance for the whole process and outlives the fixture, so entries
    // of an earlier test would still be there if a later origin got the same port.
    http::mem_cache_store::instance().clear();
    proxy.reset(new running_proxy(http::strategy_pair(boost::make_shared<http::power_caches_ctrl>(wide(dir)),
                                                      boost::make_shared<http::not_catch>())));
  }
  void TearDown() override { proxy.reset(); }

  // The proxy closes after its reply; the bound is for hangs only, as a
  // large reply takes a while under a sanitizer on a busy machine.
  std::string get(const scripted_origin& origin, const std::string& path, const std::string& extra = "") {
    return round_trip(proxy->port(), "GET " + path + " HTTP/1.1\r\nHost: " + origin.host() + "\r\n" + extra + "\r\n",
                      nullptr, 60s);
  }
  // The exchange's chain is gone (its caches have finished) once its
  // connection state is released.
  void wait_released(int n) { EXPECT_EQ(main.wait_for("release connection_impl cnn count", n), n); }
  std::string entry_of(const scripted_origin& origin, const std::string& path) {
    return dir + "/127.0.0.1_" + std::to_string(origin.port()) + "/" + shared_key("GET", path, origin.host()) +
           ".cache";
  }

  // Both captures exist before SetUp starts the proxy. Their counts run on through a whole test,
  // so wait_released and the count checks take totals, not the number since the last step.
  shared_lines main{log_def::main_log};
  shared_lines caches{log_def::fps_log};
  std::string dir;
  std::unique_ptr<running_proxy> proxy;
};

// The reply is both what the origin sends and what the client must get back unchanged, whichever
// layer keeps it.
struct layer_case {
  const char* name;
  std::string reply;
  std::string request_extra;
  bool in_memory;
  bool in_file;
};

// Every row is one exchange with an origin of its own, after which both layers are asked for the
// entry. No row expects an entry in both: 404 and 304 belong to memory, 200 with a listed content
// type to files.
TEST_F(cache_proxy, strategy_table_status_and_content_type_by_layer) {
  // The last header line, the blank line and a 3-byte body, appended to each row's own header
  // lines. The body is no real image: the rows differ in status and headers alone.
  const std::string image = "Content-Length: 3\r\n\r\nabc";
  const layer_case cases[] = {
      {"404 html", kNotFound, "", true, false},
      {"304 png", "HTTP/1.1 304 Not Modified\r\nContent-Type: image/png\r\n\r\n", "If-None-Match: \"e\"\r\n", true,
       false},
      {"200 png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + image, "", false, true},
      {"200 blank Image/PNG blank", "HTTP/1.1 200 OK\r\nContent-Type:  Image/PNG \r\n" + image, "", false, true},
      {"200 xml charset", "HTTP/1.1 200 OK\r\nContent-Type: application/xml; charset=utf-8\r\n" + image, "", false,
       true},
      {"200 javascript", "HTTP/1.1 200 OK\r\nContent-Type: application/x-javascript\r\n" + image, "", false, true},
      {"200 flash", "HTTP/1.1 200 OK\r\nContent-Type: application/x-shockwave-flash\r\n" + image, "", false, true},
      {"200 html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + image, "", false, false},
      {"200 text/xml", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + image, "", false, false},
      {"200 no type", "HTTP/1.1 200 OK\r\n" + image, "", false, false},
      {"200 x-image further in", "HTTP/1.1 200 OK\r\nContent-Type: x-image/png\r\n" + image, "", false, false},
      {"206 png", "HTTP/1.1 206 Partial Content\r\nContent-Type: image/png\r\n" + image, "", false, false},
      {"500", "HTTP/1.1 500 Oops\r\nContent-Type: image/png\r\n" + image, "", false, false},
      // Replies of one account.
      {"404 set-cookie", "HTTP/1.1 404 Not Found\r\nSet-Cookie: s=1\r\n" + image, "", false, false},
      {"200 png set-cookie", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nset-cookie: s=1\r\n" + image, "", false,
       false},
      {"200 png private", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=9, Private\r\n" + image,
       "", false, false},
      {"404 no-store", "HTTP/1.1 404 Not Found\r\nCache-Control: no-store\r\n" + image, "", false, false},
      {"200 png public", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: public\r\n" + image, "", false,
       true},
      {"200 png authorization", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + image,
       "Authorization: Basic dTpw\r\n", false, false},
      {"404 authorization", kNotFound, "Authorization: Basic dTpw\r\n", false, false},
  };
  // Released exchanges add up over all rows, so the wait in row k is for k releases.
  int n = 0;
  for (const auto& c : cases) {
    scripted_origin origin({{c.reply}});
    EXPECT_EQ(get(origin, "/t", c.request_extra), c.reply) << c.name;
    // The entry is settled when the exchange's chain is gone, not when the client has its reply;
    // looking earlier could miss an entry that is about to appear.
    wait_released(++n);
    const std::string key = memory_key("GET", "/t", origin.host());
    EXPECT_EQ(http::mem_cache_store::instance().contains(key), c.in_memory) << c.name;
    EXPECT_EQ(file_exists(entry_of(origin, "/t")), c.in_file) << c.name;
  }
}

// The memory cache's key keeps method, target and host apart: two requests
// whose texts run together the same way (".../x.jscdn." on game.example,
// ".../x.js" on cdn.game.example) are two entries, each answered by the
// origin. A host in other letters, or a target in absolute form, is the
// same entry.
TEST_F(cache_proxy, memory_entries_are_shared_only_by_the_same_target_on_the_same_host) {
  // One origin serves both host names, so its connection count tells a hit from a miss: it grows
  // on a miss and stands still on a hit.
  scripted_origin origin({{kNotFound}});
  const std::string port = std::to_string(origin.port());
  // A second proxy, because these requests need host names that lead to 127.0.0.1. It logs to the
  // same captures, so wait_released counts its exchanges too.
  running_proxy named(http::strategy_pair(boost::make_shared<http::power_caches_ctrl>(wide(dir)),
                                          boost::make_shared<http::not_catch>()),
                      std::chrono::seconds(300), {{"game.example", "127.0.0.1"}, {"cdn.game.example", "127.0.0.1"}});
  const struct {
    std::string request;
    // A running total. The first two steps each add a connection, although target and host joined
    // without a separator give "/x.jscdn.game.example" both times; the last three are hits and
    // leave it at 2.
    std::size_t origin_connections;  // after this request
  } steps[] = {
      {"GET /x.jscdn. HTTP/1.1\r\nHost: game.example:" + port + "\r\n\r\n", 1},
      {"GET /x.js HTTP/1.1\r\nHost: cdn.game.example:" + port + "\r\n\r\n", 2},
      {"GET /x.jscdn. HTTP/1.1\r\nHost: GAME.Example:" + port + "\r\n\r\n", 2},
      {"GET http://Game.Example:" + port + "/x.jscdn. HTTP/1.1\r\nHost: game.example:" + port + "\r\n\r\n", 2},
      {"GET /x.js HTTP/1.1\r\nHost: cdn.game.example:" + port + "\r\n\r\n", 2},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.request);
    EXPECT_EQ(round_trip(named.port(), step.request), kNotFound);
    wait_released(++n);
    EXPECT_EQ(origin.connections(), step.origin_connections);
  }
}

// The origin would give the same bytes again, so equal replies prove nothing here; the single
// connection and the one "use mem cache!" line show that the second came from memory.
TEST_F(cache_proxy, second_get_of_a_404_is_answered_from_memory_without_the_origin) {
  scripted_origin origin({{kNotFound}});
  EXPECT_EQ(get(origin, "/missing.png"), kNotFound);
  // Without this wait the second request could arrive before the entry is visible and go to the
  // origin.
  wait_released(1);
  EXPECT_EQ(get(origin, "/missing.png"), kNotFound);
  wait_released(2);
  EXPECT_EQ(origin.connections(), 1u);
  EXPECT_EQ(caches.count("[info : http::mem_cache::use_cache] : use mem cache!"), 1);
  EXPECT_EQ(caches.count("[info : http::local_cache_bio::write] : create cache "), 1);
  EXPECT_EQ(caches.count("[dbg: http::short_cache_stg::cache_key] : requ uri : /missing.png"), 4);  // asked to serve and to store, twice
  // Another target is another key.
  EXPECT_EQ(get(origin, "/other.png"), kNotFound);
  wait_released(3);
  EXPECT_EQ(origin.connections(), 2u);
}

// Each row fills its layer with a first GET, then repeats the request on a raw socket, where the
// end of the connection can be watched as well as the bytes.
TEST_F(cache_proxy, close_request_hit_is_closed_at_once_after_its_reply) {
  // A hit for a client that sent "Connection: close": the reply (sent with
  // MSG_MORE) arrives whole with the FIN, and the socket is closed at once,
  // so the client's stray byte meets a reset rather than a drain.
  struct row {
    const char* name;
    std::string path;
    std::string reply;
  };
  const row rows[] = {{"memory 404", "/missing.png", kNotFound}, {"file image", "/img/b.png", image_reply(100000)}};
  int released = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scripted_origin origin({{r.reply}});
    EXPECT_EQ(get(origin, r.path), r.reply);
    wait_released(++released);
    const int fd = connect_loopback(proxy->port());
    send_all(fd, "GET " + r.path + " HTTP/1.1\r\nHost: " + origin.host() + "\r\nConnection: close\r\n\r\n");
    bool closed = false;
    const std::string got = read_to_close(fd, 10s, &closed);
    EXPECT_TRUE(closed);
    // The size is compared first, so that a short reply fails with two numbers; the bytes are
    // compared with == to keep 100000 binary bytes out of the failure text.
    EXPECT_EQ(got.size(), r.reply.size());
    EXPECT_TRUE(got == r.reply);
    // The reset must come within half of the lingering bound. A socket that drained its client up
    // to the full bound would be too late and fail here.
    EXPECT_TRUE(reset_after_send(fd, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         http::lingering_close::kDefaultBound / 2)));
    ::close(fd);
    wait_released(++released);
    // Still the one connection of the filling GET, so the closing reply was a hit.
    EXPECT_EQ(origin.connections(), 1u);
  }
}

// The entry file is the reply as it went over the wire, head included, so the file's text can be
// compared directly with what the client received.
TEST_F(cache_proxy, image_is_stored_byte_identical_and_served_from_its_file_the_second_time) {
  const std::string reply = image_reply(70000);
  scripted_origin origin({{reply}});
  const std::string first = get(origin, "/img/a.png");
  EXPECT_EQ(first, reply);
  wait_released(1);
  const std::string entry = entry_of(origin, "/img/a.png");
  EXPECT_EQ(file_text(entry), first);
  const std::string key = shared_key("GET", "/img/a.png", origin.host());
  // The whole folder is listed, so a stray temporary file left by the fill would fail the test
  // too.
  EXPECT_EQ(folder_names(dir + "/127.0.0.1_" + std::to_string(origin.port())),
            (std::vector<std::string>{key + ".cache", key + ".lock"}));
  // The lock file carries no data: it exists to be locked, and stays beside the entry after the
  // fill.
  EXPECT_EQ(file_text(dir + "/127.0.0.1_" + std::to_string(origin.port()) + "/" + key + ".lock"), "");

  EXPECT_EQ(get(origin, "/img/a.png"), reply);
  wait_released(2);
  EXPECT_EQ(origin.connections(), 1u);
  EXPECT_EQ(caches.count("use file cache!"), 1);
  EXPECT_EQ(caches.count("use cache "), 0);  // the first call of the layer was the head's write
  EXPECT_EQ(caches.count("create cache "), 1);
}

TEST_F(cache_proxy, request_during_an_in_progress_write_goes_upstream_and_does_not_rewrite) {
  const std::string reply = image_reply(5000);
  // The origin sends the first 1500 bytes, then holds the rest back, which leaves time for a
  // second request while the entry is half written.
  scripted_origin origin({{reply.substr(0, 1500), 700}, {reply.substr(1500)}});
  // A future from std::async waits in its destructor. As origin and reply are declared before it,
  // they outlive the thread even if the ASSERT below leaves the test early.
  auto first = std::async(std::launch::async, [&] { return get(origin, "/slow.png"); });
  // The second request may start only when the first has begun its entry; otherwise either of them
  // could become the writer.
  ASSERT_EQ(caches.wait_for("create cache "), 1);
  EXPECT_EQ(get(origin, "/slow.png"), reply);
  EXPECT_EQ(first.get(), reply);
  wait_released(2);
  EXPECT_EQ(origin.connections(), 2u);
  // Two connections but one "create cache" line: the second request fetched its own copy and did
  // not touch the entry being written.
  EXPECT_EQ(caches.count("create cache "), 1);
  EXPECT_EQ(caches.count("use file cache!"), 0);
  const std::string key = shared_key("GET", "/slow.png", origin.host());
  // The file holds one whole reply, neither cut at 1500 bytes nor mixed with the second exchange's
  // bytes.
  EXPECT_EQ(file_text(entry_of(origin, "/slow.png")), reply);
  EXPECT_EQ(folder_names(dir + "/127.0.0.1_" + std::to_string(origin.port())),
            (std::vector<std::string>{key + ".cache", key + ".lock"}));
}

TEST_F(cache_proxy, failure_while_writing_leaves_a_copy_in_faild_cache_and_none_in_the_host_folder) {
  // The head promises 4000 bytes and the origin ends after 1000, so the fill cannot complete.
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4000\r\n\r\n" +
                          image_body(1000);
  scripted_origin origin({{cut}});
  // The client gets the head and the body as far as it came.
  const std::string got = get(origin, "/cut.png");
  // How much of the cut reply gets through is not fixed, so the client's bytes are checked as a
  // prefix. An empty answer would pass this line, which is why the next one asks for the end of
  // the head.
  EXPECT_EQ(got, cut.substr(0, got.size()));
  EXPECT_NE(got.find("\r\n\r\n"), std::string::npos);
  wait_released(1);
  const std::string key = shared_key("GET", "/cut.png", origin.host());
  const std::string host_folder = dir + "/127.0.0.1_" + std::to_string(origin.port());
  // The kept copy holds just the bytes the client got, under the same file name but outside the
  // host folder, where entry_of looks for entries.
  EXPECT_EQ(file_text(dir + "/faild_cache/" + key + ".cache"), got);
  // The lock file went with the failed fill.
  EXPECT_EQ(folder_names(host_folder), std::vector<std::string>{});
  EXPECT_EQ(caches.count("http::file_cache::~file_cache] :  clean bad cache file  "), 1);
  // A second bad fill of the key keeps the first copy and leaves nothing.
  EXPECT_EQ(get(origin, "/cut.png"), got);
  wait_released(2);
  EXPECT_EQ(folder_names(dir + "/faild_cache"), std::vector<std::string>{key + ".cache"});
  EXPECT_EQ(folder_names(host_folder), std::vector<std::string>{});
  // The second request reached the origin as well: the copy in faild_cache is not used to answer.
  EXPECT_EQ(origin.connections(), 2u);
}

// Fills the entry once, then asks for it under a lock held by a child process, under a lock held
// in this process, and with no lock. The first two must go to the origin and leave the file alone,
// the third must be served from it.
TEST_F(cache_proxy, a_writer_holding_the_lock_makes_readers_decline_in_another_process_or_this_one) {
  const std::string reply = image_reply(3000);
  scripted_origin origin({{reply}});
  EXPECT_EQ(get(origin, "/locked.png"), reply);
  wait_released(1);
  const std::string entry = entry_of(origin, "/locked.png");
  // Cuts the 6 characters of ".cache" and appends ".lock", so "k.cache" becomes "k.lock".
  const std::string lock = entry.substr(0, entry.size() - 6) + ".lock";
  ASSERT_TRUE(file_exists(lock));

  // Another process takes the write lock.
  int ready[2];
  int release[2];
  // The child reports over ready whether it got the lock, then blocks on release, so the lock is
  // held for exactly as long as the parent needs it.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  // The child has only the forking thread, while the proxy's other threads may have held locks at
  // that moment. It therefore keeps to plain system calls and leaves with _exit, which skips the
  // test program's exit handlers and buffers.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // flock belongs to the open file description, so the child opens the file itself; a descriptor
    // inherited from the parent would share the parent's lock.
    const int fd = ::open(lock.c_str(), O_RDONLY);
    const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried the lock. A request sent earlier could still find the entry
  // free.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(get(origin, "/locked.png"), reply);
  wait_released(2);
  EXPECT_EQ(origin.connections(), 2u);
  EXPECT_EQ(caches.count("use file cache!"), 0);
  (void)!::write(release[1], "x", 1);
  // The lock goes when the child exits, so it has to be reaped before try_lock below, which would
  // otherwise find the file still locked.
  int status = 0;
  ::waitpid(child, &status, 0);

  // Another chain of this process holds it.
  {
    // The inner block ends the writer's life, and with it the lock, before the last request.
    platform::file_lock writer(lock, false);
    ASSERT_TRUE(writer.try_lock());
    EXPECT_EQ(get(origin, "/locked.png"), reply);
    wait_released(3);
    EXPECT_EQ(origin.connections(), 3u);
    EXPECT_EQ(caches.count("use file cache!"), 0);
  }
  // Nobody holds it: served from the file, which was never rewritten.
  EXPECT_EQ(get(origin, "/locked.png"), reply);
  wait_released(4);
  EXPECT_EQ(origin.connections(), 3u);
  EXPECT_EQ(caches.count("use file cache!"), 1);
  // Still one after four requests: a reader that finds the entry locked does not become a second
  // writer.
  EXPECT_EQ(caches.count("create cache "), 1);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(cache_proxy, host_that_climbs_out_reads_nothing_outside_the_cache_folder) {
  // A planted entry where an unsanitised "../x" would look.
  const std::string key = shared_key("GET", "/p.png", "../x");
  // Resolves to a folder x beside the cache folder, which is where the host "../x" leads if it is
  // used as a path unchanged.
  const std::string outside = dir + "/../x";
  std::filesystem::create_directories(outside);
  const std::string planted = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nplanted";
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the request goes out.
  std::ofstream(outside + "/" + key + ".cache", std::ios::binary) << planted;
  // An entry normally has a lock file beside it; with one here, a refusal cannot be put down to
  // its absence.
  std::ofstream(outside + "/" + key + ".lock", std::ios::binary);
  const std::string answer = round_trip(proxy->port(), "GET /p.png HTTP/1.1\r\nHost: ../x\r\n\r\n");
  wait_released(1);
  EXPECT_EQ(answer.find("planted"), std::string::npos);
  EXPECT_EQ(caches.count("use file cache!"), 0);
  // The list is of the cache folder itself: the odd host must not have made a folder in there
  // either.
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{});
}

TEST_F(cache_proxy, blocked_host_gets_the_exact_45_bytes_and_no_upstream_connection) {
  // This origin would answer if asked; it is there to show that nobody connects to it. Its host is
  // the second name in the list set below, so matching must go beyond the first.
  scripted_origin origin({{kNotFound}});
  ::setenv("VELMORA_SETTING_INTERCEPT_HOSTS", ("ads.invalid;" + origin.host()).c_str(), 1);
  const std::string answer = get(origin, "/banner.js");
  // The setting stays in place until the exchange is over and is removed before the checks, so a
  // failing check cannot leave it set for later tests.
  wait_released(1);
  ::unsetenv("VELMORA_SETTING_INTERCEPT_HOSTS");
  EXPECT_EQ(answer, std::string(http::interceptor::kReply, 45));
  EXPECT_EQ(answer.size(), 45u);
  EXPECT_EQ(origin.connections(), 0u);
  EXPECT_EQ(main.count("connect to remote host"), 0);
  // The blocked request ends before name resolution, not merely before the connection.
  EXPECT_EQ(main.count("resolver:"), 0);
  EXPECT_EQ(caches.count(" interceptor  "), 1);
  // The canned 404 passed the memory layer, which kept it.
  EXPECT_TRUE(http::mem_cache_store::instance().contains(memory_key("GET", "/banner.js", origin.host())));
}

TEST_F(cache_proxy, memory_entry_is_invisible_until_its_exchange_ends_well) {
  const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n12345";
  // 5 of the promised 10 bytes come first and the other 5 after a pause, during which the entry
  // exists only as a part.
  scripted_origin origin({{reply, 700}, {"67890"}});
  auto first = std::async(std::launch::async, [&] { return get(origin, "/gone"); });
  ASSERT_EQ(caches.wait_for("create cache "), 1);
  // While the first fills the key, a second request is not served the part.
  EXPECT_EQ(get(origin, "/gone"), reply + "67890");
  EXPECT_EQ(first.get(), reply + "67890");
  wait_released(2);
  EXPECT_EQ(origin.connections(), 2u);
  // Neither of the overlapping requests was a hit; the third, sent after both were released, is
  // the first that may be.
  EXPECT_EQ(caches.count("use mem cache!"), 0);
  EXPECT_EQ(get(origin, "/gone"), reply + "67890");
  wait_released(3);
  EXPECT_EQ(origin.connections(), 2u);
  EXPECT_EQ(caches.count("use mem cache!"), 1);
}

TEST_F(cache_proxy, truncated_404_is_not_kept_in_memory) {
  // The head promises 10 bytes and 5 come, so the exchange ends badly.
  const std::string cut = "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n12345";
  scripted_origin origin({{cut}});
  const std::string got = get(origin, "/gone");
  EXPECT_EQ(got, cut.substr(0, got.size()));
  wait_released(1);
  // The line comes from the cache's destructor and names the key, so it shows that this very entry
  // was dropped; it can be counted only after the release above.
  EXPECT_EQ(caches.count("[dbg: http::mem_cache::~mem_cache] : clean mem cache : " +
                         memory_key("GET", "/gone", origin.host())),
            1);
  EXPECT_FALSE(http::mem_cache_store::instance().contains(memory_key("GET", "/gone", origin.host())));
  EXPECT_EQ(get(origin, "/gone"), got);
  wait_released(2);
  EXPECT_EQ(origin.connections(), 2u);
}

// The same target is asked for three times: conditionally to store the 304, without a condition,
// and conditionally again. Only the last may be answered from memory.
TEST_F(cache_proxy, stored_304_is_served_only_to_conditional_requests) {
  const std::string reply = "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n";
  scripted_origin origin({{reply}});
  EXPECT_EQ(get(origin, "/i.png", "If-None-Match: \"v1\"\r\n"), reply);
  wait_released(1);
  EXPECT_EQ(get(origin, "/i.png"), reply);  // from the origin, which would send the object
  wait_released(2);
  EXPECT_EQ(origin.connections(), 2u);
  EXPECT_EQ(caches.count("use mem cache!"), 0);
  // Another conditional header than the one the entry was stored under, and it is enough for a
  // hit.
  EXPECT_EQ(get(origin, "/i.png", "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n"), reply);
  wait_released(3);
  EXPECT_EQ(origin.connections(), 2u);
  EXPECT_EQ(caches.count("use mem cache!"), 1);
}

TEST_F(cache_proxy, failed_reader_never_deletes_a_good_file) {
  // More than the socket buffers between proxy and client can take, so the
  // reset reaches the proxy while it still writes.
  // (Compared with ==: a failing EXPECT_EQ would print a line diff of
  // 8 MB, which takes longer than the test may.)
  const std::string reply = image_reply(8 * 1024 * 1024);
  scripted_origin origin({{reply}});
  std::string got = get(origin, "/big.png");
  EXPECT_EQ(got.size(), reply.size());
  EXPECT_TRUE(got == reply);
  wait_released(1);
  const std::string entry = entry_of(origin, "/big.png");
  const std::string stored = file_text(entry);
  ASSERT_EQ(stored.size(), reply.size());
  ASSERT_TRUE(stored == reply);

  // A client that resets the connection after the first bytes.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connect, so that the small window holds from the handshake on and the proxy cannot
  // hand off the 8 MB early.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(proxy->port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  send_all(fd, "GET /big.png HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
  char some[100];
  // Bytes have arrived, so the proxy is in the middle of its reply when the reset comes.
  ASSERT_GT(::recv(fd, some, sizeof some, 0), 0);
  // Linger on with a timeout of 0 makes close send a reset and drop unsent data, in place of the
  // usual orderly FIN.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  wait_released(2);
  EXPECT_EQ(main.count("connection has error: "), 1);
  EXPECT_EQ(caches.count("use file cache!"), 1);
  EXPECT_TRUE(file_text(entry) == reply);
  // A failed fill moves its bytes to faild_cache. That folder's absence shows that the failed
  // reader was not treated as a failed writer.
  EXPECT_FALSE(file_exists(dir + "/faild_cache"));
  got = get(origin, "/big.png");
  EXPECT_EQ(got.size(), reply.size());
  EXPECT_TRUE(got == reply);
  wait_released(3);
  // One connection for three requests: the entry outlived the reset and served the last request
  // whole.
  EXPECT_EQ(origin.connections(), 1u);
}

TEST_F(cache_proxy, stopping_the_server_mid_reply_keeps_no_entry) {
  const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n12345";
  // The pause after 5 of 10 bytes keeps the reply unfinished while the server is stopped.
  scripted_origin origin({{reply, 3000}, {"67890"}});
  const int fd = connect_loopback(proxy->port());
  send_all(fd, "GET /stop HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n");
  // Stopping before the fill has begun would leave nothing to discard, and the check at the end
  // would mean little.
  ASSERT_EQ(caches.wait_for("create cache "), 1);
  EXPECT_TRUE(proxy->stop_within(2000ms));
  ::close(fd);
  wait_released(1);
  EXPECT_FALSE(http::mem_cache_store::instance().contains(memory_key("GET", "/stop", origin.host())));
}

TEST_F(cache_proxy, replies_to_posts_and_to_gets_with_a_body_are_never_stored) {
  struct row {
    const char* name;
    std::string reply;
  };
  const row rows[] = {
      {"404 for memory", kNotFound},
      {"200 image for files", image_reply(300)},
  };
  int released = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scripted_origin origin({{r.reply}});
    // The rows use different paths, /cgi-bin/pm for the memory case and /cgi-bin/pf for the file
    // case.
    const std::string path = std::string("/cgi-bin/p") + (r.reply == kNotFound ? "m" : "f");
    // Three bodies, three requests at the origin.
    for (const char* body : {"a=1", "a=2", "a=3"}) {
      EXPECT_EQ(round_trip(proxy->port(), "POST " + path + " HTTP/1.1\r\nHost: " + origin.host() +
                                              "\r\nContent-Length: 3\r\n\r\n" + body),
                r.reply);
      wait_released(++released);
    }
    // Counted before the GET below adds its own connection. Three requests, three connections: no
    // POST was answered from an earlier one's reply.
    EXPECT_EQ(origin.connections(), 3u);
    const auto received = origin.received();
    for (std::size_t i = 0; i < received.size(); ++i) {
      // Requests go one after another, so the i-th one received must end in the i-th body: "a=1",
      // "a=2", "a=3".
      EXPECT_EQ(received[i].substr(received[i].size() - 3), "a=" + std::to_string(i + 1));
    }
    const std::string key = shared_key("POST", path, origin.host());
    EXPECT_FALSE(http::mem_cache_store::instance().contains(memory_key("POST", path, origin.host())));
    EXPECT_FALSE(file_exists(dir + "/127.0.0.1_" + std::to_string(origin.port()) + "/" + key + ".cache"));
    // Nor a GET that carries a body.
    EXPECT_EQ(round_trip(proxy->port(), "GET " + path + "g HTTP/1.1\r\nHost: " + origin.host() +
                                            "\r\nContent-Length: 3\r\n\r\nabc"),
              r.reply);
    wait_released(++released);
    EXPECT_FALSE(http::mem_cache_store::instance().contains(memory_key("GET", path + "g", origin.host())));
    EXPECT_FALSE(file_exists(entry_of(origin, path + "g")));
  }
  // Stronger than the missing entries above: over both rows no fill was even begun, not one that
  // was started and then dropped.
  EXPECT_EQ(caches.count("create cache "), 0);
}

TEST_F(cache_proxy, post_is_never_answered_from_an_entry_under_its_key) {
  // Entries a proxy without the rule may have left under POST keys.
  scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nfresh!"}});
  const std::string stale_404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nstale";
  // Puts the entry straight into the store, since the proxy does not store replies to POST itself.
  http::mem_cache_store::instance().insert(memory_key("POST", "/m", origin.host()),
                                           boost::make_shared<std::vector<char>>(stale_404.begin(), stale_404.end()));
  const std::string stale_png = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5\r\n\r\nstale";
  const std::string folder = dir + "/127.0.0.1_" + std::to_string(origin.port());
  std::filesystem::create_directories(folder);
  const std::string key = shared_key("POST", "/f", origin.host());
  std::ofstream(folder + "/" + key + ".cache", std::ios::binary) << stale_png;
  std::ofstream(folder + "/" + key + ".lock", std::ios::binary);
  // /m has a stale entry in memory and /f one on disk. The origin's "fresh!" differs from both, so
  // the body alone shows where an answer came from.
  for (const char* path : {"/m", "/f"}) {
    EXPECT_EQ(round_trip(proxy->port(), std::string("POST ") + path + " HTTP/1.1\r\nHost: " + origin.host() +
                                            "\r\nContent-Length: 1\r\n\r\nx"),
              "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nfresh!")
        << path;
  }
  wait_released(2);
  EXPECT_EQ(origin.connections(), 2u);
  EXPECT_EQ(caches.count("use mem cache!"), 0);
  EXPECT_EQ(caches.count("use file cache!"), 0);
}

TEST_F(cache_proxy, reply_with_conflicting_framing_is_never_stored) {
  struct row {
    const char* name;
    std::string reply;
  };
  // Status and type would put each row in memory or in a file, which leaves the framing as the
  // reason to refuse. In the chunked rows Content-Length says 3 while the chunked text takes 13
  // bytes.
  const row rows[] = {
      {"404, two lengths", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nabcde"},
      {"404, length and chunked",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"200 image, length and chunked",
       "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
       "3\r\nabc\r\n0\r\n\r\n"},
      {"200 image, two lengths",
       "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde"},
  };
  int released = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scripted_origin origin({{r.reply}}, true);
    // The answers are ignored, as only storing matters here. The second request would be a hit if
    // the first had been kept, and the origin would then count one connection.
    for (int i = 0; i < 2; ++i) {
      get(origin, "/c");
      wait_released(++released);
    }
    EXPECT_EQ(origin.connections(), 2u);
    EXPECT_FALSE(http::mem_cache_store::instance().contains(memory_key("GET", "/c", origin.host())));
    EXPECT_FALSE(file_exists(entry_of(origin, "/c")));
  }
  EXPECT_EQ(caches.count("create cache "), 0);
}

}  // namespace
}  // namespace http_test
