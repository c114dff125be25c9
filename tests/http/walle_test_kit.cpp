/*
 * Drives a request or response machine from scripted input to its end and collects the results in
 * an outcome. The two entry functions create the machine and its record, then pass run_machine a
 * lambda, since the two start calls take different arguments. run_machine connects the channels,
 * starts the machine, runs the io_service until no work is left and only then reads the results.
 * The log part attaches a destination to a process log and searches the lines it kept.
 */
#include "tests/http/walle_test_kit.h"

#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>

#include "http/requ_walle.h"
#include "http/resp_walle.h"
#include "tests/http/script_bio.h"
#include "tests/support/own_log.h"

namespace http_test {
namespace {

template <class Outcome>
http::completion_function completion_into(Outcome& out) {
  // Holds `out` by reference, so the outcome must live until the io_service has run. Only the
  // first call stores its error; a second raises completions to 2 and leaves that error as it was.
  return [&out](const boost::system::error_code& error) {
    if (out.completions++ == 0) out.error = error;
  };
}

}  // namespace

bool fixed_catch::cacu_need(boost::shared_ptr<http::request> requ) {
  // The request is shared and may be filled further after this call, so its state is noted now.
  ++asked;
  headers_when_asked = requ->headers.size();
  body_when_asked = static_cast<bool>(requ->body);
  return answer_;
}

std::string with_via(const std::string& message) {
  const std::size_t line_end = message.find("\r\n");
  const std::size_t head_end = message.find("\r\n\r\n");
  if (line_end == std::string::npos || head_end == std::string::npos) return message;
  std::string version = message.substr(0, line_end);
  // For "POST / HTTP/1.1" this leaves "HTTP/1.1", and the next line cuts it to "1.1". Without a
  // blank, rfind gives npos, npos + 1 wraps to 0 and nothing is erased.
  version.erase(0, version.rfind(' ') + 1);
  if (version.compare(0, 5, "HTTP/") == 0) version.erase(0, 5);
  std::string out = message;
  // The offset of 2 skips the CRLF of the last header, so the entry lands before the blank line.
  out.insert(head_end + 2, "Via: " + version + " " + http::via_pseudonym() + "\r\n");
  return out;
}

std::string captured(const boost::shared_ptr<http::fix_buf_t>& body) {
  return body ? std::string(body->data(), body->size()) : std::string("(none)");
}

namespace {

// Runs `machine` from `input` (cut as the options say) to its end; `begin`
// starts it with the reader, the writer, the completion and the catch unit.
template <class Outcome, class Machine, class Begin>
void run_machine(Machine& machine, boost::asio::io_service& io, const std::string& input, const run_options& options,
                 Outcome& out, Begin begin) {
  script_bio source(io, input, options.cuts);
  if (options.eof_with_last) source.eof_with_last_bytes();
  script_bio sink(io, "");
  // Shared with the outcome, so a test can still ask it after the run what it saw.
  out.stg.reset(new fixed_catch(options.need));
  auto unit = boost::make_shared<http::catch_unit>(out.stg);
  begin(source.reader(), sink.writer(), completion_into(out), unit);
  io.run();
  out.forwarded = sink.written();
  out.blocks = sink.blocks();
  out.finished = machine.finished();
  out.consumed = source.consumed();
}

}  // namespace

requ_outcome run_request(const std::string& input, const run_options& options) {
  boost::asio::io_service io;
  http::requ::requ_walle machine(io);
  requ_outcome out;
  out.requ.reset(new http::request);
  run_machine(machine, io, input, options, out,
              [&](http::io_function reader, http::io_function writer, http::completion_function done,
                  boost::shared_ptr<http::catch_unit> unit) {
                machine.start(reader, writer, out.requ, done, unit);
              });
  return out;
}

resp_outcome run_response(const std::string& input, const run_options& options) {
  boost::asio::io_service io;
  http::resp::resp_walle machine(io);
  resp_outcome out;
  out.resp.reset(new http::response);
  // Only its method matters here: it tells the response machine which kind of request is being
  // answered.
  auto requ = boost::make_shared<http::request>();
  requ->method = options.method;
  run_machine(machine, io, input, options, out,
              [&](http::io_function reader, http::io_function writer, http::completion_function done,
                  boost::shared_ptr<http::catch_unit> unit) {
                // The request machine decided capture before the response.
                unit->need = options.need;
                machine.start(reader, writer, out.resp, done, unit, requ);
              });
  return out;
}

log_lines::log_lines(log_def::def_t kind) : lines_(std::make_shared<std::vector<std::string>>()) {
  logkit::logger& logger = *log_ins(kind)->logger;
  logger.get_writer().add_destination(std::make_unique<log_test::kept_lines>(lines_));
  logger.flush_cached();
  // Comes after the flush, so that lines held back from earlier and delivered by it are not
  // counted.
  lines_->clear();
}

bool log_lines::has(const std::string& text) const { return count(text) > 0; }

int log_lines::count(const std::string& text) const {
  int n = 0;
  // Counts lines, not occurrences: a line that holds the text twice adds one.
  for (const auto& line : *lines_) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace http_test
