// Messages per second through the proxy's parser machines beside Debian's
// http_parser on the same bytes, in one run; the ratio of each pair is
// printed at the end.
//
// The machines run as the proxy runs them: one new machine per message, fed
// through in-memory channels whose reads and writes complete through the I/O
// service, forwarding every byte and filling the record (method, target,
// version, header list; the request's digests and rewritten head). The
// http_parser side copies the same pieces into a record of its own, so both
// sides do comparable work. "whole" hands each message over in one read,
// "pieces64" in reads of 64 bytes. The parser log's threshold is raised to
// info, as the proxy's own log set-up does, so that debug lines are not what
// is measured.
#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <boost/asio/error.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "http/requ_walle.h"
#include "http/resp_walle.h"

namespace {

// The text has no body, so the blank line ends the message. It is a function static, built once,
// and the reference stays valid for the channels that keep it.
const std::string& small_request() {
  static const std::string text =
      "GET http://game.example.com/cgi-bin/farm_index?uid=12345&t=0.5 HTTP/1.1\r\n"
      "Accept: */*\r\n"
      "Accept-Language: zh-cn\r\n"
      "Referer: http://game.example.com/farm/index.html\r\n"
      "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)\r\n"
      "Accept-Encoding: gzip, deflate\r\n"
      "Host: game.example.com\r\n"
      "Proxy-Connection: Keep-Alive\r\n"
      "Cookie: uin=o0012345; skey=@abcdEFGH\r\n"
      "\r\n";
  return text;
}

const std::string& small_response() {
  // Content-Length is computed from the body, here 512, so header and body agree; http_parser
  // depends on it to know where the message ends.
  static const std::string text = [] {
    const std::string body(512, 'x');
    return "HTTP/1.1 200 OK\r\n"
           "Server: nginx\r\n"
           "Date: Thu, 17 Dec 2026 09:00:00 GMT\r\n"
           "Content-Type: application/json; charset=utf-8\r\n"
           "Cache-Control: no-cache\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  return text;
}

// Reads hand out the message in pieces of at most `piece` bytes; writes are
// counted. Both complete through the I/O service.
class memory_channel {
 public:
  // The input is kept by reference and must outlive the channel. A piece of 0 would make the first
  // read report end of file.
  memory_channel(boost::asio::io_service& io, const std::string& input, std::size_t piece)
      : io_(io), input_(input), piece_(piece) {}

  // The returned function captures this, so the channel must stay in place for as long as a
  // machine may call it.
  http::io_function reader() {
    return [this](char* data, unsigned length, http::io_handler handler) {
      // The smallest of three limits: the caller's buffer, the piece size and what is left. With
      // 150 bytes of input, pieces of 64 and a large enough buffer, reads give 64, 64 and 22
      // bytes, then 0. offset_ never passes the input's size, so the subtraction cannot wrap.
      std::size_t n = std::min<std::size_t>({length, piece_, input_.size() - offset_});
      std::memcpy(data, input_.data() + offset_, n);
      offset_ += n;
      boost::system::error_code error;
      if (n == 0) error = boost::asio::error::eof;
      // Posting rather than calling the handler here keeps it from running inside the read that
      // started it, so the stack does not deepen with every piece. The captures are copies because
      // the locals are gone when the handler runs.
      boost::asio::post(io_, [handler, error, n] { handler(http::io_over_evt(error, static_cast<unsigned>(n))); });
    };
  }
  http::io_function writer() {
    return [this](char*, unsigned length, http::io_handler handler) {
      // Counted when the write is asked for, not when it completes. The full length is then
      // reported as written, so a machine never sees a short write.
      written += length;
      boost::asio::post(io_, [handler, length] { handler(http::io_over_evt(boost::system::error_code(), length)); });
    };
  }

  std::size_t written = 0;

 private:
  boost::asio::io_service& io_;
  const std::string& input_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

void quiet_parser_logs() {
  log_ins(log_def::data_log)->level->store(orvia::log_info);
  log_ins(log_def::main_log)->level->store(orvia::log_info);
}

void machine_request(benchmark::State& state, std::size_t piece) {
  quiet_parser_logs();
  boost::asio::io_service io;
  const auto unit = boost::make_shared<http::catch_unit>(boost::shared_ptr<http::catch_stg>());
  bool ok = true;
  for (auto _ : state) {
    // Only the reader of client and the writer of upstream are used; upstream's text merely
    // satisfies the constructor. Both channels are declared before the machine and so are
    // destroyed after it.
    memory_channel client(io, small_request(), piece), upstream(io, small_request(), piece);
    auto requ = boost::make_shared<http::request>();
    http::requ::requ_walle machine(io);
    // The callback can only clear ok, so one failed message marks the whole run as failed.
    machine.start(client.reader(), upstream.writer(), requ, [&](const boost::system::error_code& e) { ok &= !e; },
                  unit);
    io.run();
    // run() returns once no work is left and leaves the service stopped; without restart() the
    // next iteration's run() would return at once.
    io.restart();
    benchmark::DoNotOptimize(requ->md5.data());
  }
  if (!ok) state.SkipWithError("a request failed");
  state.SetItemsProcessed(state.iterations());
}

void machine_response(benchmark::State& state, std::size_t piece) {
  quiet_parser_logs();
  boost::asio::io_service io;
  const auto unit = boost::make_shared<http::catch_unit>(boost::shared_ptr<http::catch_stg>());
  bool ok = true;
  for (auto _ : state) {
    memory_channel upstream(io, small_response(), piece), client(io, small_response(), piece);
    auto resp = boost::make_shared<http::response>();
    http::resp::resp_walle machine(io);
    machine.start(upstream.reader(), client.writer(), resp, [&](const boost::system::error_code& e) { ok &= !e; },
                  unit);
    io.run();
    io.restart();
    // A response must come out with as many bytes as went in. The request side has no such
    // comparison, as its head is rewritten on the way.
    if (client.written != small_response().size()) ok = false;
  }
  if (!ok) state.SkipWithError("a response failed");
  state.SetItemsProcessed(state.iterations());
}

// What http_parser's callbacks fill: the same pieces as our records.
struct parsed_message {
  std::string url, status, field, value;
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t body = 0;
  bool complete = false;
  // Set once part of a value has arrived for the current field; it tells on_field whether a pair
  // is waiting to be stored.
  bool in_value = false;
};

// The parser may deliver one element in several calls when a read ends inside it, so the callbacks
// append rather than assign. Returning 0 lets parsing go on.
int on_url(http_parser* p, const char* at, size_t n) {
  static_cast<parsed_message*>(p->data)->url.append(at, n);
  return 0;
}
int on_status(http_parser* p, const char* at, size_t n) {
  static_cast<parsed_message*>(p->data)->status.append(at, n);
  return 0;
}
// A field name after a value means the previous header is finished. If "Accept" arrives as "Acc"
// and "ept", in_value is false for both and they are joined; the next name then stores the pair
// first.
int on_field(http_parser* p, const char* at, size_t n) {
  auto* m = static_cast<parsed_message*>(p->data);
  if (m->in_value) {
    m->headers.emplace_back(std::move(m->field), std::move(m->value));
    // A moved-from string has unspecified contents, so both are cleared before anything is
    // appended.
    m->field.clear();
    m->value.clear();
    m->in_value = false;
  }
  m->field.append(at, n);
  return 0;
}
int on_value(http_parser* p, const char* at, size_t n) {
  auto* m = static_cast<parsed_message*>(p->data);
  m->in_value = true;
  m->value.append(at, n);
  return 0;
}
int on_headers_complete(http_parser* p) {
  auto* m = static_cast<parsed_message*>(p->data);
  // No further field name follows the last header, so its pair is stored here.
  if (m->in_value) m->headers.emplace_back(std::move(m->field), std::move(m->value));
  return 0;
}
int on_body(http_parser* p, const char*, size_t n) {
  static_cast<parsed_message*>(p->data)->body += n;
  return 0;
}
int on_complete(http_parser* p) {
  static_cast<parsed_message*>(p->data)->complete = true;
  return 0;
}

void reference_parser(benchmark::State& state, const std::string& input, http_parser_type type, std::size_t piece) {
  http_parser_settings settings;
  http_parser_settings_init(&settings);
  settings.on_url = on_url;
  settings.on_status = on_status;
  settings.on_header_field = on_field;
  settings.on_header_value = on_value;
  settings.on_headers_complete = on_headers_complete;
  settings.on_body = on_body;
  settings.on_message_complete = on_complete;
  bool ok = true;
  for (auto _ : state) {
    parsed_message message;
    http_parser parser;
    http_parser_init(&parser, type);
    parser.data = &message;
    // For 150 bytes in pieces of 64, at takes 0, 64 and 128, and the last piece is 22 bytes. The
    // loop stops at the first failure.
    for (std::size_t at = 0; at < input.size() && ok; at += piece) {
      const std::size_t n = std::min(piece, input.size() - at);
      ok = http_parser_execute(&parser, &settings, input.data() + at, n) == n;
    }
    // Consuming every byte is not enough: the parser must also have seen the end of the message.
    ok = ok && message.complete;
    benchmark::DoNotOptimize(message.headers.data());
  }
  if (!ok) state.SkipWithError("http_parser failed");
  state.SetItemsProcessed(state.iterations());
}

// Larger than either text, so the piece size never splits a message; a machine's own buffer length
// can still limit a read.
constexpr std::size_t kWhole = 1u << 20;

// ratio_reporter pairs results by name, so the two functions of a pair must differ only in
// "_machine_" against "_http_parser_".
void requests_machine_whole(benchmark::State& s) { machine_request(s, kWhole); }
void requests_http_parser_whole(benchmark::State& s) { reference_parser(s, small_request(), HTTP_REQUEST, kWhole); }
void requests_machine_pieces64(benchmark::State& s) { machine_request(s, 64); }
void requests_http_parser_pieces64(benchmark::State& s) { reference_parser(s, small_request(), HTTP_REQUEST, 64); }
void responses_machine_whole(benchmark::State& s) { machine_response(s, kWhole); }
void responses_http_parser_whole(benchmark::State& s) {
  reference_parser(s, small_response(), HTTP_RESPONSE, kWhole);
}
void responses_machine_pieces64(benchmark::State& s) { machine_response(s, 64); }
void responses_http_parser_pieces64(benchmark::State& s) {
  reference_parser(s, small_response(), HTTP_RESPONSE, 64);
}

BENCHMARK(requests_machine_whole);
BENCHMARK(requests_http_parser_whole);
BENCHMARK(requests_machine_pieces64);
BENCHMARK(requests_http_parser_pieces64);
BENCHMARK(responses_machine_whole);
BENCHMARK(responses_http_parser_whole);
BENCHMARK(responses_machine_pieces64);
BENCHMARK(responses_http_parser_pieces64);

// The console output, then "machine / http_parser" for every pair.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      // Runs without a rate are left out; a repeated name keeps its latest rate.
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  // Ratios wait until here because both halves of a pair must have run.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& entry : rates_) {
      const std::string& name = entry.first;
      const std::size_t at = name.find("_machine_");
      if (at == std::string::npos) continue;
      // 9 is the length of "_machine_". For requests_machine_pieces64, at is 8, which gives
      // requests_http_parser_pieces64.
      const std::string other = name.substr(0, at) + "_http_parser_" + name.substr(at + 9);
      const auto found = rates_.find(other);
      // A benchmark filter can leave out one half of a pair; no ratio is printed then.
      if (found == rates_.end()) continue;
      std::cout << name << ": " << static_cast<long long>(entry.second) << "/s, http_parser "
                << static_cast<long long>(found->second) << "/s, ratio machine/http_parser "
                << entry.second / found->second << "\n";
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
