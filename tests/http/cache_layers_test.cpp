// The cache layers one by one, over scripted channels and a private folder:
// the channels' decisions, the memory store, the file cache's reads and
// paths, the interceptor and the strategies' tables.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <thread>

#include "http/cache_bio.h"
#include "http/file_cache.h"
#include "http/interceptor.h"
#include "http/mem_cache.h"
#include "http/power_caches_ctrl.h"
#include "platform/file_lock.h"
#include "platform/settings.h"
#include "tests/http/cache_test_kit.h"
#include "tests/http/script_bio.h"

namespace http_test {
namespace {

// A cache that answers the decisions it is given and notes every call.
class noting_cache : public http::cache_base {
 public:
  // Both decisions are fixed when the cache is built, so a test picks the channel's path with two
  // flags. The base still wants a strategy and gets no_cache_stg, which the overrides below never
  // consult.
  noting_cache(boost::asio::io_service& io, bool store, bool use)
      : cache_base(io, boost::make_shared<http::no_cache_stg>()), store_(store), use_(use) {}
  // Each read ends at once with end of file and no bytes, and the buffer stays untouched. The
  // handler goes through post, so it runs from the io_service and not inside read; what the tests
  // look at is the count.
  void read(char*, std::size_t, http::io_handler h) override {
    ++reads;
    post(std::move(h), boost::asio::error::eof, 0);
  }
  void write(const char* data, std::size_t len) override { stored.append(data, len); }
  // Counted as well as answered, so that a test can tell a decision taken once and remembered from
  // one asked for again at each write.
  bool begin_store() override {
    ++store_asked;
    return store_;
  }
  bool use_cache() override {
    ++use_asked;
    return use_;
  }
  // Opens the inherited error to the tests, which look here for what set_error passed down through
  // the channels.
  const boost::system::error_code& error_code() const { return error; }

  int reads = 0;
  int store_asked = 0;
  int use_asked = 0;
  std::string stored;

 private:
  bool store_;
  bool use_;
};

// What a completion handler reported. When several operations share one note, error and bytes are
// those of the latest and calls adds up over all of them.
struct io_note {
  boost::system::error_code error;
  unsigned bytes = 0;
  int calls = 0;
};

// The handler holds the note by reference, so the note must outlive the run of the io_service that
// completes the operation.
http::io_handler noting(io_note& note) {
  return [&note](const http::io_over_evt& e) {
    note.error = e.error;
    note.bytes = e.bytes;
    ++note.calls;
  };
}

TEST(cache_bio, remote_layer_whose_cache_answers_sends_nothing_upstream_and_completes_later) {
  boost::asio::io_service io;
  auto upstream = boost::make_shared<script_bio>(io, "HTTP/1.1 500 X\r\n\r\n");
  auto cache = boost::make_shared<noting_cache>(io, false, true);
  http::remote_cache_bio remote(upstream, cache);
  io_note note;
  remote.write("GET / HTTP/1.1\r\n\r\n", 18, noting(note));
  EXPECT_EQ(note.calls, 0);  // posted, never called inside the write
  io.run();
  EXPECT_EQ(note.calls, 1);
  EXPECT_FALSE(note.error);
  EXPECT_EQ(note.bytes, 18u);
  EXPECT_EQ(upstream->written(), "");
  char buf[64];
  remote.read(buf, sizeof buf, noting(note));
  // The first run ended for lack of work and left the io_service stopped. Without restart the
  // second run would return at once and the read's handler would never be called.
  io.restart();
  io.run();
  EXPECT_EQ(cache->reads, 1);
  EXPECT_EQ(upstream->reads(), 0u);
  EXPECT_EQ(cache->use_asked, 1);
}

// The 18 byte head comes in two writes of 5 and 13 bytes, followed by a read. The refusal given on
// the first write must hold for the other two calls: use_asked stays 1, both parts reach the
// upstream in order and the cache is never read.
TEST(cache_bio, remote_layer_that_declined_is_never_asked_again) {
  boost::asio::io_service io;
  auto upstream = boost::make_shared<script_bio>(io, "HTTP/1.1 200 OK\r\n\r\n");
  auto cache = boost::make_shared<noting_cache>(io, false, false);
  http::remote_cache_bio remote(upstream, cache);
  io_note note;
  remote.write("GET /", 5, noting(note));
  remote.write(" HTTP/1.1\r\n\r\n", 13, noting(note));
  char buf[64];
  remote.read(buf, sizeof buf, noting(note));
  io.run();
  EXPECT_EQ(cache->use_asked, 1);
  EXPECT_EQ(upstream->written(), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(cache->reads, 0);
  EXPECT_EQ(remote.decision(), http::cache_decision::no);
}

TEST(cache_bio, local_layer_copies_each_write_in_order_when_storing_and_none_when_not) {
  // The question is put once for the three writes whichever way it is answered, so store_asked is
  // 1 in both rounds. The client gets all 35 bytes either way; only the copy in the cache depends
  // on the answer.
  for (bool store : {true, false}) {
    boost::asio::io_service io;
    auto client = boost::make_shared<script_bio>(io, "");
    auto cache = boost::make_shared<noting_cache>(io, store, false);
    http::local_cache_bio local(client, cache);
    const std::string a(10, 'a'), b(20, 'b'), c(5, 'c');
    io_note note;
    // All three writes are started before the io_service runs, so their order has to come from the
    // channel. Each part has its own letter, which makes a swapped or lost one show, and the
    // strings live past the run below.
    for (const auto* part : {&a, &b, &c}) local.write(part->data(), static_cast<unsigned>(part->size()), noting(note));
    io.run();
    EXPECT_EQ(client->written(), a + b + c);
    EXPECT_EQ(cache->stored, store ? a + b + c : "");
    EXPECT_EQ(cache->store_asked, 1);
  }
}

// Whether the reply is at hand is known once the remote layers decided;
// batching asked of a local head reaches the channel under every layer.
TEST(cache_bio, answers_locally_follows_the_decisions_and_batching_reaches_the_inner_channel) {
  boost::asio::io_service io;
  // Differs from script_bio only in leaving a mark when batch_writes arrives, so the test can see
  // the call come out below two layers.
  struct batching_bio : script_bio {
    using script_bio::script_bio;
    void batch_writes() override { batched = true; }
    bool batched = false;
  };
  // The flags are the use_cache answers of the outer and the inner cache; answers is what the
  // outer head must then report. It is true when either layer serves the reply, and false when the
  // request has to go upstream.
  struct row {
    bool outer_uses, inner_uses;
    bool answers;
  };
  for (const row r : {row{true, false, true}, row{false, true, true}, row{false, false, false}}) {
    auto upstream = boost::make_shared<script_bio>(io, "");
    auto inner_cache = boost::make_shared<noting_cache>(io, false, r.inner_uses);
    auto outer_cache = boost::make_shared<noting_cache>(io, false, r.outer_uses);
    auto inner = boost::make_shared<http::remote_cache_bio>(upstream, inner_cache);
    http::remote_cache_bio outer(inner, outer_cache);
    EXPECT_FALSE(outer.answers_locally());  // nothing decided yet
    io_note note;
    outer.write("GET / HTTP/1.1\r\n\r\n", 18, noting(note));
    // The rows share one io_service, which the previous row left stopped, so it is restarted
    // before each run.
    io.restart();
    io.run();
    EXPECT_EQ(outer.answers_locally(), r.answers) << r.outer_uses << r.inner_uses;
  }
  auto client = boost::make_shared<batching_bio>(io, "");
  auto first = boost::make_shared<http::local_cache_bio>(client, boost::make_shared<noting_cache>(io, false, false));
  http::local_cache_bio head(first, boost::make_shared<noting_cache>(io, false, false));
  head.batch_writes();
  EXPECT_TRUE(client->batched);
}

// Both chains are built over the same two caches. The local head's call already leaves the error
// in them, so after the remote head's call only the upstream channel is looked at.
TEST(cache_bio, set_error_on_the_heads_reaches_the_sockets_and_every_cache) {
  boost::asio::io_service io;
  auto client = boost::make_shared<script_bio>(io, "");
  auto upstream = boost::make_shared<script_bio>(io, "");
  auto inner = boost::make_shared<noting_cache>(io, false, false);
  auto outer = boost::make_shared<noting_cache>(io, false, false);
  auto local = boost::make_shared<http::local_cache_bio>(
      boost::make_shared<http::local_cache_bio>(client, inner), outer);
  auto remote = boost::make_shared<http::remote_cache_bio>(
      boost::make_shared<http::remote_cache_bio>(upstream, inner), outer);
  // set_error takes the number and the category apart. Both are passed on because an error_code
  // compares equal only when the two match.
  const boost::system::error_code reset = boost::asio::error::connection_reset;
  local->set_error(reset.value(), &reset.category());
  EXPECT_EQ(client->error(), reset);
  EXPECT_EQ(inner->error_code(), reset);
  EXPECT_EQ(outer->error_code(), reset);
  EXPECT_FALSE(upstream->error());
  remote->set_error(reset.value(), &reset.category());
  EXPECT_EQ(upstream->error(), reset);
}

// An exchange's records with a GET of `uri` for `host`.
struct exchange {
  // The method, the target and the Host header go in before make_keys, which works out the
  // request's keys from them. A test that adds headers later has to call make_keys again.
  exchange(const std::string& uri, const std::string& host, const std::string& reply_head = "") {
    requ->method = "GET";
    requ->uri = uri;
    requ->headers.emplace_back("Host", host);
    requ->make_keys();
    (void)reply_head;
    // As the response machine leaves a reply whose head frames it one way.
    resp->framed_cleanly = true;
  }
  // Both records are made by their member initialisers, which run before the constructor's body,
  // so the constructor can fill them although they are declared below it.
  boost::shared_ptr<http::request> requ = boost::make_shared<http::request>();
  boost::shared_ptr<http::response> resp = boost::make_shared<http::response>();
};

// Reads until end of file and returns the byte count of each read, the last one included, while
// out collects the bytes. The counts let a test check how a reply was cut up as well as what it
// held.
std::vector<unsigned> read_all(boost::asio::io_service& io, http::cache& cache, std::size_t room, std::string& out,
                               bool& eof) {
  std::vector<unsigned> counts;
  std::vector<char> buf(room);
  eof = false;
  // The bound of 1000 reads keeps a cache that never reports end of file from hanging the test;
  // eof then stays false and the caller's check fails.
  for (int i = 0; i < 1000 && !eof; ++i) {
    io_note note;
    cache.read(buf.data(), room, noting(note));
    io.restart();
    io.run();
    counts.push_back(note.bytes);
    // The bytes are taken before the error is looked at, because a cache may deliver its last
    // bytes together with end of file, as the file cache does.
    out.append(buf.data(), note.bytes);
    eof = note.error == boost::asio::error::eof;
    // An error other than end of file stops the loop with eof false, so the caller can tell a
    // broken read from a finished one.
    if (note.error && !eof) break;
  }
  return counts;
}

// The status line is 24 bytes and the filler 96, which makes 120. Reads of 50 give 50, 50 and 20,
// and end of file comes on a fourth read of its own with no bytes.
TEST(mem_cache, entry_of_120_bytes_read_by_50_comes_as_50_50_20_then_end_of_file) {
  // The instance is shared by the whole test program, so entries left by other tests are dropped
  // first.
  http::mem_cache_store::instance().clear();
  boost::asio::io_service io;
  exchange ex("/r", "h.test");
  const std::string reply = "HTTP/1.1 404 Not Found\r\n" + std::string(96, 'x');
  ASSERT_EQ(reply.size(), 120u);
  // The entry is planted under the key worked out from the request, the one the strategy will look
  // up; any other key would make use_cache below answer no.
  http::mem_cache_store::instance().insert(http::memory_cache_key(*ex.requ),
                                           boost::make_shared<std::vector<char>>(reply.begin(), reply.end()));
  http::mem_cache cache(io, boost::make_shared<http::short_cache_stg>(ex.requ, ex.resp));
  ASSERT_TRUE(cache.use_cache());
  std::string out;
  bool eof = false;
  EXPECT_EQ(read_all(io, cache, 50, out, eof), (std::vector<unsigned>{50, 50, 20, 0}));
  EXPECT_TRUE(eof);
  EXPECT_EQ(out, reply);
}

// The inner blocks matter: a cache does its last work when it is destroyed, so each check after a
// block sees what the destructor left in the store. A reader's error must not cost others the
// entry, and a writer's error must drop the bytes it had already taken.
TEST(mem_cache, failed_reader_leaves_the_entry_and_failed_writer_stores_nothing) {
  http::mem_cache_store& store = http::mem_cache_store::instance();
  store.clear();
  boost::asio::io_service io;
  const boost::system::error_code reset = boost::asio::error::connection_reset;
  exchange ex("/r", "h.test");
  store.insert(http::memory_cache_key(*ex.requ), boost::make_shared<std::vector<char>>(5, 'x'));
  {
    http::mem_cache reader(io, boost::make_shared<http::short_cache_stg>(ex.requ, ex.resp));
    ASSERT_TRUE(reader.use_cache());
    reader.set_error(reset.value(), &reset.category());
  }
  EXPECT_TRUE(store.contains(http::memory_cache_key(*ex.requ)));

  exchange other("/w", "h.test");
  other.resp->status = 404;
  {
    http::mem_cache writer(io, boost::make_shared<http::short_cache_stg>(other.requ, other.resp));
    ASSERT_TRUE(writer.begin_store());
    writer.write("HTTP/1.1 404", 12);
    EXPECT_FALSE(store.contains(http::memory_cache_key(*other.requ)));  // not before the end
    writer.set_error(reset.value(), &reset.category());
  }
  EXPECT_FALSE(store.contains(http::memory_cache_key(*other.requ)));
}

struct lru_step {
  char op;  // 'i' insert, 'u' use (get with touch), 'c' contains only
  const char* key;
};

// kept has to name every entry left at the end, because its length is compared with the store's
// size. gone names the keys that must be missing.
struct lru_case {
  const char* name;
  int limit;
  std::vector<lru_step> steps;
  std::vector<std::string> kept;
  std::vector<std::string> gone;
};

// In the first row, with room for two, A and B go in, A is used and C arrives. The use made A
// newer than B, so B is evicted. Without it A is the oldest and goes instead, as the second row
// shows.
TEST(mem_cache_store, lru_table) {
  const lru_case cases[] = {
      {"use saves A", 2, {{'i', "A"}, {'i', "B"}, {'u', "A"}, {'i', "C"}}, {"A", "C"}, {"B"}},
      {"no use: oldest goes", 2, {{'i', "A"}, {'i', "B"}, {'i', "C"}}, {"B", "C"}, {"A"}},
      {"contains is no use", 2, {{'i', "A"}, {'i', "B"}, {'c', "A"}, {'i', "C"}}, {"B", "C"}, {"A"}},
      {"reinsert moves to front, evicts none", 2, {{'i', "A"}, {'i', "B"}, {'i', "A"}}, {"A", "B"}, {}},
      {"reinsert then insert", 2, {{'i', "A"}, {'i', "B"}, {'i', "A"}, {'i', "C"}}, {"A", "C"}, {"B"}},
      {"limit 1", 1, {{'i', "A"}, {'i', "B"}}, {"B"}, {"A"}},
      {"limit 0 keeps nothing", 0, {{'i', "A"}}, {}, {"A"}},
  };
  for (const auto& c : cases) {
    http::mem_cache_store store(c.limit);
    for (const auto& step : c.steps) {
      if (step.op == 'i') store.insert(step.key, boost::make_shared<std::vector<char>>(1, step.key[0]));
      if (step.op == 'u') {
        EXPECT_TRUE(store.get(step.key, true)) << c.name;
      }
      // A contains must find the key yet leave its place alone. The checks after the steps rely on
      // this too, since they ask the same way.
      if (step.op == 'c') {
        EXPECT_TRUE(store.contains(step.key)) << c.name;
      }
    }
    for (const auto& key : c.kept) EXPECT_TRUE(store.contains(key)) << c.name << " " << key;
    for (const auto& key : c.gone) EXPECT_FALSE(store.contains(key)) << c.name << " " << key;
    EXPECT_EQ(store.size(), c.kept.size()) << c.name;
  }
}

// An example: A, B and C of 400, 500 and 300 bytes count 401, 501 and 301, in all 1203. Dropping
// A, the oldest, leaves 802, which fits in 1000. In the last row the new A counts 101 in place of
// 601, so the total ends at 903 and nothing has to go.
TEST(mem_cache_store, total_bytes_bound_table) {
  // Each key is one byte, which counts as well as the reply's.
  struct row {
    const char* name;
    std::vector<std::pair<const char*, std::size_t>> inserts;  // key, reply bytes
    std::vector<std::string> kept;
  };
  const row rows[] = {
      {"under the bound", {{"A", 400}, {"B", 500}}, {"A", "B"}},
      {"over it: oldest go", {{"A", 400}, {"B", 500}, {"C", 300}}, {"B", "C"}},
      {"one large evicts two", {{"A", 300}, {"B", 300}, {"C", 999}}, {"C"}},
      {"exactly the bound with its key", {{"A", 300}, {"B", 999}}, {"B"}},
      {"larger than the bound: not kept", {{"A", 300}, {"B", 1000}}, {"A"}},
      {"replacing with one too large drops the old", {{"A", 300}, {"A", 1000}}, {}},
      {"replacing frees the old bytes", {{"A", 600}, {"B", 300}, {"A", 100}, {"C", 500}}, {"A", "B", "C"}},
  };
  for (const row& r : rows) {
    // The limit of 100 entries is far above what a row inserts, so only the bound of 1000 bytes
    // can evict.
    http::mem_cache_store store(100, 1000);
    std::size_t expected_bytes = 0;
    for (const auto& insert : r.inserts) {
      store.insert(insert.first, boost::make_shared<std::vector<char>>(insert.second, 'b'));
    }
    for (const std::string& key : r.kept) {
      // Read without touch, so that checking does not change the order of the entries.
      auto entry = store.get(key, false);
      ASSERT_TRUE(entry) << r.name << " " << key;
      expected_bytes += key.size() + entry->size();
    }
    EXPECT_EQ(store.size(), r.kept.size()) << r.name;
    // The sum is built from the entries really found, so bytes left counted after an eviction or a
    // replacement would show as a difference.
    EXPECT_EQ(store.bytes(), expected_bytes) << r.name;
    EXPECT_LE(store.bytes(), store.max_bytes()) << r.name;
  }
}

// Sixteen blocks are 1048576 bytes and are kept. The seventeenth brings the reply to 1114112, and
// then nothing of it may be in the store, not even the part that had fitted.
TEST(mem_cache, reply_over_the_entry_bound_is_passed_on_and_not_kept) {
  http::mem_cache_store& store = http::mem_cache_store::instance();
  store.clear();
  boost::asio::io_service io;
  const std::string block(64 * 1024, 'm');
  for (const std::size_t blocks : {std::size_t{16}, std::size_t{17}}) {
    SCOPED_TRACE(blocks);
    // The block count is part of the target, so the second round has its own key and cannot find
    // the entry of the first.
    exchange ex("/big" + std::to_string(blocks), "h.test");
    ex.resp->status = 404;
    {
      http::mem_cache writer(io, boost::make_shared<http::short_cache_stg>(ex.requ, ex.resp));
      ASSERT_TRUE(writer.begin_store());
      for (std::size_t i = 0; i < blocks; ++i) writer.write(block.data(), block.size());
    }
    // 16 blocks make exactly the bound of 1 MiB.
    auto entry = store.get(http::memory_cache_key(*ex.requ), false);
    EXPECT_EQ(static_cast<bool>(entry), blocks * block.size() <= http::mem_cache::kMaxEntryBytes);
    if (entry) {
      EXPECT_EQ(entry->size(), blocks * block.size());
    }
  }
}

// Asking for the limit first makes sure the instance exists, even when this test runs alone, so
// the assignment that follows is a change after first use.
TEST(mem_cache_store, capacity_change_after_first_use_has_no_effect) {
  const int before = http::mem_cache_store::instance().limit();
  http::mem_cache_capacity = before + 900;
  EXPECT_EQ(http::mem_cache_store::instance().limit(), before);
  http::mem_cache_capacity = 100;
}

TEST(mem_cache_store, threads_sharing_the_store_keep_it_whole) {
  http::mem_cache_store store(50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 3000; ++i) {
        // There are 120 possible keys for 50 places, which keeps evictions going. The threads also
        // meet: thread 0 inserts multiples of 4 such as 0, 28 and 56, but looks up 7, 35 and 63,
        // which are keys thread 3 inserts.
        const std::string key = std::to_string((i * 7 + t) % 120);
        switch (i % 4) {
          case 0: store.insert(key, boost::make_shared<std::vector<char>>(3, 'k')); break;
          case 1: {
            auto entry = store.get(key, true);
            // A miss is normal here, as another thread may have erased or evicted the key. A hit
            // must be whole, and every reply inserted has 3 bytes.
            if (entry) {
              EXPECT_EQ(entry->size(), 3u);
            }
            break;
          }
          case 2: store.contains(key); break;
          default: if (i % 40 == 3) store.erase(key);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(store.size(), 50u);
  // Each thread inserts 750 times and erases 75 times, so a store that ends up empty has lost
  // entries.
  EXPECT_GT(store.size(), 0u);
}

// Two full reads take 8192 bytes and leave 1808. That short read brings end of file along with its
// bytes, so no empty read follows, unlike in the memory cache.
TEST(file_cache, stored_file_of_10000_bytes_read_by_4096_comes_as_4096_4096_1808_with_end_of_file) {
  const std::string dir = fresh_folder("file_cache_read");
  boost::asio::io_service io;
  exchange ex("/f.png", "h.test:8080");
  const std::string folder = dir + "/h.test_8080";
  std::filesystem::create_directories(folder);
  const std::string bytes(10000, 'q');
  // The stream is a temporary that is closed at the end of the statement, so the whole entry is on
  // disk before the cache opens it.
  std::ofstream(folder + "/" + ex.requ->shared_md5 + ".cache", std::ios::binary) << bytes;
  // The lock file may be empty, but it has to be there: an entry without one is not served.
  std::ofstream(folder + "/" + ex.requ->shared_md5 + ".lock", std::ios::binary);
  http::file_cache cache(io, boost::make_shared<http::normal_cache_stg>(ex.requ, ex.resp), wide(dir));
  ASSERT_TRUE(cache.use_cache());
  std::string out;
  bool eof = false;
  EXPECT_EQ(read_all(io, cache, 4096, out, eof), (std::vector<unsigned>{4096, 4096, 1808}));
  EXPECT_TRUE(eof);
  EXPECT_EQ(out, bytes);
}

// The entry is taken from the file 32 KiB at a time; reads of 8192 bytes
// must come out whole and in order across those gulps.
TEST(file_cache, entries_around_the_read_gulp_come_back_byte_for_byte) {
  const std::string dir = fresh_folder("file_cache_gulps");
  struct row {
    std::size_t size;
    std::vector<unsigned> blocks;
  };
  // A short read carries end of file with it, while a size that is a multiple of 8192 needs one
  // more read that brings nothing. So 32768 ends in an extra 0 and 32769 ends in 1. The 70001
  // bytes cross two gulps: eight reads make 65536 and 4465 are left.
  const row table[] = {
      {0, {0}},
      {8192, {8192, 0}},
      {32768, {8192, 8192, 8192, 8192, 0}},
      {32769, {8192, 8192, 8192, 8192, 1}},
      {70001, {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 4465}},
  };
  for (const row& r : table) {
    boost::asio::io_service io;
    exchange ex("/g" + std::to_string(r.size) + ".png", "h.test");
    const std::string folder = dir + "/h.test";
    std::filesystem::create_directories(folder);
    std::string bytes(r.size, '\0');
    // The first term alone repeats every 256 bytes, so all blocks of 8192 would look the same. The
    // second shifts it: byte 0 is 0 and byte 8192 is 32, which makes a repeated or swapped block
    // show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    std::ofstream(folder + "/" + ex.requ->shared_md5 + ".cache", std::ios::binary) << bytes;
    std::ofstream(folder + "/" + ex.requ->shared_md5 + ".lock", std::ios::binary);
    http::file_cache cache(io, boost::make_shared<http::normal_cache_stg>(ex.requ, ex.resp), wide(dir));
    ASSERT_TRUE(cache.use_cache()) << r.size;
    std::string out;
    bool eof = false;
    EXPECT_EQ(read_all(io, cache, 8192, out, eof), r.blocks) << r.size;
    EXPECT_TRUE(eof) << r.size;
    // Compared as a plain truth value, so a mismatch does not print two strings of up to 70001
    // bytes.
    EXPECT_TRUE(out == bytes) << r.size;
  }
}

TEST(file_cache, entry_without_its_lock_file_is_neither_served_nor_replaced) {
  const std::string dir = fresh_folder("file_cache_nolock");
  boost::asio::io_service io;
  exchange ex("/f.png", "h.test");
  std::filesystem::create_directories(dir + "/h.test");
  std::ofstream(dir + "/h.test/" + ex.requ->shared_md5 + ".cache") << "old";
  // The reply is given a status and a type that would let it be stored, so the refusal below comes
  // from the missing lock file.
  ex.resp->status = 200;
  ex.resp->headers.emplace_back("Content-Type", "image/gif");
  http::file_cache cache(io, boost::make_shared<http::normal_cache_stg>(ex.requ, ex.resp), wide(dir));
  EXPECT_FALSE(cache.use_cache());
  EXPECT_FALSE(cache.begin_store());
  EXPECT_EQ(file_text(dir + "/h.test/" + ex.requ->shared_md5 + ".cache"), "old");
}

// Only the cache folder may stand in root afterwards. Had the host been used as it is, "../x"
// would have put a folder x beside it, and "/etc" could have led to the system's folder.
TEST(file_cache, host_that_climbs_out_is_filed_inside_the_cache_folder) {
  const std::string root = fresh_folder("file_cache_climb");
  const std::string dir = root + "/cache";
  std::filesystem::create_directories(dir);
  boost::asio::io_service io;
  for (const char* host : {"../x", "..", "/etc", "a/../../b", ".hidden:80"}) {
    exchange ex("/f.png", host);
    ex.resp->status = 200;
    ex.resp->headers.emplace_back("Content-Type", "image/png");
    {
      // The cache goes out of scope before the entry is looked for, because the finished fill gets
      // its final name only when the cache is destroyed.
      http::file_cache cache(io, boost::make_shared<http::normal_cache_stg>(ex.requ, ex.resp), wide(dir));
      ASSERT_TRUE(cache.begin_store()) << host;
      cache.write("bytes", 5);
    }
    const std::string entry = dir + "/" + http::cache_host_folder(host) + "/" + ex.requ->shared_md5 + ".cache";
    EXPECT_EQ(file_text(entry), "bytes") << host;
  }
  EXPECT_EQ(folder_names(root), std::vector<std::string>{"cache"});
  EXPECT_FALSE(file_exists("/etc/" + shared_key("GET", "/f.png", "/etc") + ".cache"));
}

// The folder is given with both kinds of slash and a trailing one, and only its root exists. Each
// backslash must part two folders and the missing levels must be made; on systems where a
// backslash is an ordinary character it would otherwise end up in one long name.
TEST(file_cache, cache_folder_spelled_with_backslashes_is_a_native_path) {
  const std::string root = fresh_folder("file_cache_backslash");
  boost::asio::io_service io;
  exchange ex("/f.png", "h.test");
  ex.resp->status = 200;
  ex.resp->headers.emplace_back("Content-Type", "image/png");
  {
    http::file_cache cache(io, boost::make_shared<http::normal_cache_stg>(ex.requ, ex.resp),
                           wide(root) + L"\\cache\\kestin\\http_cache/seer/");
    ASSERT_TRUE(cache.begin_store());
    cache.write("png", 3);
  }
  EXPECT_EQ(file_text(root + "/cache/kestin/http_cache/seer/h.test/" + ex.requ->shared_md5 + ".cache"), "png");
}

// A port's colon, slashes, backslashes and spaces each become an underscore, and so do dots at the
// start. Thus "../x" turns into three underscores and x. Dots further in stay, as in "a_.._b",
// where they can no longer climb because no separator is left. Case is kept.
TEST(file_cache, host_folder_table) {
  const std::pair<const char*, const char*> cases[] = {
      {"game.example.test", "game.example.test"},
      {"game.example.test:8080", "game.example.test_8080"},
      {"../x", "___x"},
      {"..", "__"},
      {"a/../b", "a_.._b"},
      {"Mixed-Case.Test", "Mixed-Case.Test"},
      {"sp ace\\back", "sp_ace_back"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(http::cache_host_folder(c.first), c.second) << c.first;
  // Long hosts are cut to 128 characters, which keeps the folder's name within what common file
  // systems accept.
  EXPECT_EQ(http::cache_host_folder(std::string(300, 'h')).size(), 128u);
}

TEST(file_cache, cache_destructor_survives_an_unusable_failed_folder) {
  const std::string dir = fresh_folder("file_cache_unusable");
  // A plain file takes the name of the folder for failed fills, so that folder cannot be made when
  // the cache is destroyed. An exception leaving the destructor would end the whole program.
  std::ofstream(dir + "/faild_cache") << "a file where the folder would go";
  boost::asio::io_service io;
  exchange ex("/f.png", "h.test");
  ex.resp->status = 200;
  ex.resp->headers.emplace_back("Content-Type", "image/png");
  {
    http::file_cache cache(io, boost::make_shared<http::normal_cache_stg>(ex.requ, ex.resp), wide(dir));
    ASSERT_TRUE(cache.begin_store());
    cache.write("part", 4);
    const boost::system::error_code reset = boost::asio::error::connection_reset;
    cache.set_error(reset.value(), &reset.category());
  }
  // The failed fill went, and its lock file with it.
  EXPECT_EQ(folder_names(dir + "/h.test"), std::vector<std::string>{});
}

// The reply is 45 bytes long, so 44 and 45 stand on either side of a single full read: the first
// gives 44, 1 and 0, the second 45 and 0. End of file always comes by itself with no bytes.
TEST(interceptor, reply_comes_whole_whatever_the_room_of_each_read) {
  for (std::size_t room : {1u, 10u, 44u, 45u, 8192u}) {
    boost::asio::io_service io;
    exchange ex("/ad.js", "ads.invalid");
    http::interceptor blocker(io, boost::make_shared<http::intercept_stg>(ex.requ, ex.resp));
    std::string out;
    bool eof = false;
    const auto counts = read_all(io, blocker, room, out, eof);
    EXPECT_EQ(out, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n") << room;
    EXPECT_TRUE(eof) << room;
    EXPECT_EQ(counts.back(), 0u) << room;
    EXPECT_FALSE(blocker.begin_store());
  }
}

TEST(intercept_stg, host_test_table) {
  // A fragment matches anywhere in the host, with case counted. The empty one is there because
  // every string contains it: were it not skipped, "game.example" and the empty host would be
  // blocked.
  const std::vector<std::string> fragments{"ads.invalid", "tracker", "", "stat.example"};
  const std::pair<const char*, bool> cases[] = {
      {"ads.invalid", true},     {"img.ads.invalid", true},  {"ads.invalid:8080", true},
      {"ADS.invalid", false},    {"mytracker.test", true},   {"", false},
      {"game.example", false},   {"stat.example.org", true}, {"stat.exampl", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::host_is_blocked(c.first, fragments), c.second) << c.first;
  // This ties the test to the text of the setting, so adding or dropping a host there means
  // changing the count here.
  EXPECT_EQ(http::split_fragments(platform::setting("intercept_hosts")).size(), 11u);
}

TEST(cache_stg, content_type_table) {
  // The type is matched from its start, after leading spaces and without regard to case, and
  // parameters after it do no harm. So "text/html; image" fails although it contains the word, and
  // "imag" fails for being too short.
  const std::pair<const char*, bool> cases[] = {
      {"image/png", true},
      {" Image/PNG ", true},
      {"application/xml; charset=utf-8", true},
      {"APPLICATION/X-JAVASCRIPT", true},
      {"application/x-shockwave-flash", true},
      {"text/xml", false},
      {"", false},
      {"imag", false},
      {"text/html; image", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::static_content_type(c.first), c.second) << c.first;
}

TEST(cache_stg, memory_key_table) {
  // The spaces keep the parts apart: without them the first two rows would join to the same text.
  // The host is lowered and loses an empty port or port 80, while other ports stay. A full target
  // is cut down to its path and query when it has a path, and is left whole when it has none.
  const struct {
    const char* method;
    const char* uri;
    const char* host;
    const char* key;
  } rows[] = {
      {"GET", "/x.js", "cdn.game.example", "GET /x.js cdn.game.example"},
      {"GET", "/x.jscdn.", "game.example", "GET /x.jscdn. game.example"},
      {"GET", "/a?b=1", "Game.EXAMPLE", "GET /a?b=1 game.example"},
      {"GET", "/a", "game.example:80", "GET /a game.example"},
      {"GET", "/a", "game.example:", "GET /a game.example"},
      {"GET", "/a", "game.example:8080", "GET /a game.example:8080"},
      {"HEAD", "http://Game.Example:80/a?q", "game.example", "HEAD /a?q game.example"},
      {"GET", "http://game.example", "game.example", "GET http://game.example game.example"},
      {"GET", "/a", "[::FFFF:7F00:1]:80", "GET /a [::ffff:7f00:1]"},
      {"GET", "/a", "[::1]:81", "GET /a [::1]:81"},
      {"GET", "/a", "", "GET /a "},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(memory_key(row.method, row.uri, row.host), row.key) << row.uri << " " << row.host;
  }
  // The key the strategy answers with.
  exchange ex("/k", "H.test:80");
  http::short_cache_stg stg(ex.requ, ex.resp);
  std::string key, host;
  // Only the key holds the tidied host; the second string comes back as the header spelled it,
  // port included.
  stg.cache_key(key, host);
  EXPECT_EQ(key, "GET /k h.test");
  EXPECT_EQ(host, "H.test:80");
}

TEST(cache_stg, key_ignores_cookie_and_depends_on_method) {
  exchange a("/k", "h.test");
  exchange b("/k", "h.test");
  b.requ->headers.emplace_back("Cookie", "u=2");
  // The constructor made the keys before the Cookie header was there, so they are made again.
  // Otherwise the test would not show that the cookie is left out.
  b.requ->make_keys();
  http::short_cache_stg sa(a.requ, a.resp), sb(b.requ, b.resp);
  std::string ka, kb, ha, hb;
  sa.cache_key(ka, ha);
  sb.cache_key(kb, hb);
  EXPECT_EQ(ka, kb);
  EXPECT_EQ(ha, "h.test");
  EXPECT_NE(shared_key("GET", "/k", "h.test"), shared_key("HEAD", "/k", "h.test"));
  EXPECT_EQ(shared_key("GET", "/k", ""), shared_key("GET", "/k", ""));
  EXPECT_FALSE(http::no_cache_stg().need_store());
}

// Only the outermost channel on each side is looked at, by its real type. No io_service runs and
// no bytes are sent, so building the chain has to work without the cache folder being there.
TEST(power_caches_ctrl, heads_are_the_interceptor_layers_and_nothing_is_asked_at_build) {
  boost::asio::io_service io;
  exchange ex("/x", "h.test");
  auto client = boost::make_shared<script_bio>(io, "");
  auto upstream = boost::make_shared<script_bio>(io, "");
  http::power_caches_ctrl ctrl(L"/nonexistent/cache/");
  const http::bio_pair heads = ctrl.make_caches(io, client, upstream, ex.requ, ex.resp);
  EXPECT_NE(dynamic_cast<http::local_cache_bio*>(heads.first.get()), nullptr);
  EXPECT_NE(dynamic_cast<http::remote_cache_bio*>(heads.second.get()), nullptr);
  EXPECT_EQ(ctrl.cache_dir(), L"/nonexistent/cache/");
}

// Gives `path` the modification time `age` ago.
void age_file(const std::string& path, std::chrono::seconds age) {
  // The time now is taken from the file system's own clock type, whose epoch may differ from the
  // system clock's.
  const auto when = std::filesystem::file_time_type::clock::now() - age;
  std::filesystem::last_write_time(path, when);
}

TEST(power_caches_ctrl, stale_tmp_and_faild_cache_files_are_removed_and_the_rest_stays) {
  const std::string dir = fresh_folder("file_cache_stale");
  const std::string host = dir + "/h.test_8080";
  const std::string failed = dir + "/faild_cache";
  std::filesystem::create_directories(host);
  std::filesystem::create_directories(failed);
  // The key is made from the host with its colon, whereas the folder above carries the underscore
  // form of the same host.
  auto key = [](const char* uri) { return shared_key("GET", uri, "h.test:8080"); };
  struct planted {
    std::string path;
    std::chrono::seconds age;
    bool stays;
  };
  // Twenty minutes counts as stale for the sweep and ten seconds does not. Each kind of leftover
  // is planted with both ages, so both answers are seen.
  const std::chrono::seconds old(20 * 60);
  const std::chrono::seconds fresh(10);
  const planted files[] = {
      {host + "/" + key("/a") + ".cache.tmp.4242.1", old, false},   // a killed writer's fill
      {host + "/" + key("/b") + ".cache.tmp.4242.2", old, true},    // its writer still holds the lock
      {host + "/" + key("/b") + ".lock", old, true},
      {host + "/" + key("/c") + ".cache.tmp.4242.3", fresh, true},  // a fill under way
      {host + "/" + key("/d") + ".cache", old, true},               // entries stay
      {host + "/" + key("/d") + ".lock", old, true},
      {failed + "/" + key("/e") + ".cache", old, false},
      {failed + "/" + key("/f") + ".cache", fresh, true},
  };
  for (const planted& f : files) {
    std::ofstream(f.path, std::ios::binary) << "bytes";
    // The age is set after the file is written and closed, since writing would move the time back
    // to now.
    age_file(f.path, f.age);
  }
  {
    // The lock is taken before the controller is built, because its constructor does the sweep.
    // While it is held, the old fill of /b must stay although its age alone would have it removed,
    // as happens to the one of /a.
    platform::file_lock writer(host + "/" + key("/b") + ".lock", false);
    ASSERT_TRUE(writer.try_lock());
    http::power_caches_ctrl ctrl(wide(dir));
  }
  for (const planted& f : files) EXPECT_EQ(file_exists(f.path), f.stays) << f.path;
  // A cache folder that does not exist yet is no error.
  EXPECT_NO_THROW(http::power_caches_ctrl(wide(dir + "/not/yet")));
}

}  // namespace
}  // namespace http_test
