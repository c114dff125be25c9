// Feeds arbitrary bytes, cut into reads at arbitrary points, through the
// request machine and the response machine. Each must end (its completion
// called), nothing may escape its handlers, and what a machine passed on
// must be framed by a strict RFC 9112 reader (tests/http/strict_reader.h)
// the way the machine framed it: one whole message, to its last byte, when
// the machine finished; the start of one, never a faulty or a shorter
// message, when it stopped.
//
// Input layout: byte 0 holds flags (bit 0: the exchange is captured; bit 1:
// the response answers HEAD), byte 1 seeds the cut points, the rest is the
// message, fed to both machines.
#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "http/requ_walle.h"
#include "http/resp_walle.h"
#include "tests/http/script_bio.h"
#include "tests/http/strict_reader.h"

namespace {

class want_all : public http::catch_stg {
 public:
  explicit want_all(bool answer) : answer_(answer) {}
  bool cacu_need(boost::shared_ptr<http::request>) override { return answer_; }
  void proc_catch(boost::shared_ptr<http::request>, boost::shared_ptr<http::response>) override {}

 private:
  bool answer_;
};

// The strict reader's verdict on what a machine passed on agrees with how
// the machine ended.
void check_framing(const http_test::strict_message& strict, std::size_t passed, bool finished) {
  if (finished) {
    if (strict.verdict != http_test::strict_message::complete || strict.length != passed) std::abort();
  } else if (strict.verdict != http_test::strict_message::incomplete) {
    std::abort();
  }
}

// Cut points from a small generator: reads of 1 to 64 bytes, or of 1 to
// 9000 bytes when the seed's top bit is set.
std::set<std::size_t> cuts_for(std::uint8_t seed, std::size_t size) {
  std::set<std::size_t> cuts;
  std::uint32_t x = seed * 2654435761u + 1;
  const std::uint32_t span = (seed & 0x80) ? 9000 : 64;
  for (std::size_t at = 0;;) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    at += 1 + x % span;
    if (at >= size) break;
    cuts.insert(at);
  }
  return cuts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const bool logs_quiet = [] {
    // Error lines are still made (and so exercised), but no log keeps them:
    // a log not set up holds its lines until its set-up, which would look
    // like a leak to the fuzzer.
    for (log_def::def_t kind : {log_def::main_log, log_def::data_log}) {
      log_ins(kind)->level->store(orvia::log_error);
      log_ins(kind)->logger->flush_cached();
    }
    return true;
  }();
  (void)logs_quiet;
  const bool need = data[0] & 1;
  const bool head = data[0] & 2;
  const std::string message(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::set<std::size_t> cuts = cuts_for(data[1], message.size());
  const auto stg = boost::make_shared<want_all>(need);

  {
    boost::asio::io_service io;
    http_test::script_bio client(io, message, cuts);
    http_test::script_bio upstream(io, "");
    int completions = 0;
    boost::system::error_code result;
    http::requ::requ_walle machine(io);
    machine.start(client.reader(), upstream.writer(), boost::make_shared<http::request>(),
                  [&](const boost::system::error_code& e) {
                    ++completions;
                    result = e;
                  },
                  boost::make_shared<http::catch_unit>(stg));
    io.run();
    if (completions != 1) std::abort();
    const std::string& passed = upstream.written();
    check_framing(http_test::read_strict_request(passed), passed.size(), !result);
  }
  {
    boost::asio::io_service io;
    http_test::script_bio upstream(io, message, cuts);
    http_test::script_bio client(io, "");
    int completions = 0;
    boost::system::error_code result;
    auto unit = boost::make_shared<http::catch_unit>(stg);
    unit->need = need;
    auto requ = boost::make_shared<http::request>();
    requ->method = head ? "HEAD" : "GET";
    auto resp = boost::make_shared<http::response>();
    http::resp::resp_walle machine(io);
    machine.start(upstream.reader(), client.writer(), resp,
                  [&](const boost::system::error_code& e) {
                    ++completions;
                    result = e;
                  },
                  unit, requ);
    io.run();
    if (completions != 1) std::abort();
    // A finished reply that runs to the close ended with the upstream's
    // stream; a stopped one is read as still open.
    const std::string& passed = client.written();
    check_framing(http_test::read_strict_response(passed, requ->method, !result), passed.size(), !result);
    if (resp->body && resp->body->size() > http::fix_buf_t::capacity) std::abort();
  }
  return 0;
}
