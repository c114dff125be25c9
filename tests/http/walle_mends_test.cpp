// Mends of the machines as first designed, each pinned by a test named for
// the behaviour that holds.
#include <gtest/gtest.h>

#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>

#include "http/http_error.h"
#include "http/requ_walle.h"
#include "http/resp_walle.h"
#include "tests/http/script_bio.h"
#include "tests/http/walle_test_kit.h"

namespace {

using http_test::every;
using http_test::every_byte;
using http_test::log_lines;
using http_test::requ_outcome;
using http_test::resp_outcome;
using http_test::run_options;
using http_test::run_request;
using http_test::run_response;

// Comparing with this checks the error's category as well as its number, so a system error that
// happens to have the same value does not pass for a parse failure.
const boost::system::error_code kParseFailed = http::make_http_error(http::parse_failed);

TEST(walle_mends, parse_failure_completes_once_with_parse_failed_and_is_logged) {
  struct row {
    const char* input;
    const char* log_text;  // on the main log
  };
  // Each row breaks at a different step: no blank after the method, no blank after the uri, a
  // length that is not a number, and a header line without a colon. In the first two, a blank does
  // follow in the Host line, so the search for it must stop at the end of the request line.
  const row requests[] = {
      {"GET\r\nHost: h\r\n\r\n", "end_parse(_cur_pos,_end_pos,_result->method,BLANK)"},
      {"GET /a\r\nHost: h\r\n\r\n", "end_parse(_cur_pos,_end_pos,_result->uri,BLANK)"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: ten\r\n\r\n", "bad lexical cast"},
      {"GET / HTTP/1.1\r\nHost: h\r\nno colon here\r\n\r\n", "http::requ::head_key_ana::react"},
  };
  for (const row& r : requests) {
    SCOPED_TRACE(r.input);
    // Made anew for each row and before the run, because its constructor drops what was logged
    // earlier; the texts found below can then only come from this row's input.
    log_lines main(log_def::main_log);
    const requ_outcome out = run_request(r.input);
    EXPECT_EQ(out.error, kParseFailed);
    EXPECT_EQ(out.completions, 1);
    EXPECT_FALSE(out.finished);
    EXPECT_TRUE(main.has(r.log_text));
    EXPECT_TRUE(main.has("[err: orvia::err_hander::call_proc] : "));
  }
  const char* responses[] = {"HTTP/1.1 abc OK\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nbroken line\r\nContent-Length: 1\r\n\r\nx"};
  for (const char* input : responses) {
    SCOPED_TRACE(input);
    const resp_outcome out = run_response(input);
    EXPECT_EQ(out.error, kParseFailed);
    // Nothing may reach the client from a bad head, not even the well-formed status line that
    // comes before the broken header in the last two inputs.
    EXPECT_TRUE(out.forwarded.empty());
  }
}

TEST(walle_mends, request_line_cut_by_a_read_is_parsed_whole) {
  const std::string input = "GET /index.html HTTP/1.1\r\nHost: h\r\n\r\n";
  // The request line is 24 bytes long. The cuts fall inside the method (1), before and after the
  // first blank (3, 4), inside the uri (10), before the CR (24) and between CR and LF (25).
  for (std::size_t at : {1u, 3u, 4u, 10u, 24u, 25u}) {
    SCOPED_TRACE(at);
    run_options options;
    options.cuts = {at};
    const requ_outcome out = run_request(input, options);
    EXPECT_EQ(out.error.value(), 0);
    EXPECT_EQ(out.requ->method, "GET");
    EXPECT_EQ(out.requ->uri, "/index.html");
    EXPECT_EQ(out.requ->version, "HTTP/1.1");
  }
}

TEST(walle_mends, header_without_a_blank_after_its_colon_is_read_and_forwarded_with_one) {
  run_options bytes;
  // Three spacings in one head: no blank after the first colon, a tab after the second, and a
  // blank trailing the value "h". The record must hold the bare values, and the forwarded head is
  // written from them with one blank after each colon.
  const std::string input = "POST / HTTP/1.1\r\nContent-Length:3\r\nHost:\th \r\n\r\nabc";
  bytes.cuts = every_byte(input.size());
  const requ_outcome out = run_request(input, bytes);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_EQ(out.requ->headers, (http::header_list{{"Content-Length", "3"}, {"Host", "h"}}));
  EXPECT_EQ(out.forwarded, http_test::with_via("POST / HTTP/1.1\r\nContent-Length: 3\r\nHost: h\r\n\r\nabc"));
}

TEST(walle_mends, negative_or_huge_content_length_is_a_parse_failure) {
  // 4294967296 is 2^32, which would become 0 if it were cut to 32 bits and so look like a message
  // with an empty body. The negative values would turn into huge lengths if read as unsigned.
  for (const char* value : {"-1", "-100", "4294967296", "99999999999"}) {
    SCOPED_TRACE(value);
    const requ_outcome requ =
        run_request(std::string("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: ") + value + "\r\n\r\nab");
    EXPECT_EQ(requ.error, kParseFailed);
    const resp_outcome resp =
        run_response(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + value + "\r\n\r\nab");
    EXPECT_EQ(resp.error, kParseFailed);
  }
}

TEST(walle_mends, chunk_size_line_without_digits_is_a_parse_failure) {
  // The empty entry makes the size line a bare CRLF, and ";ext" is an extension with no size
  // before it. What follows the size line ends in a regular last chunk, so a parser that took the
  // missing digits for 0 could finish instead of failing.
  for (const char* line : {"zz", "", ";ext", "-1"}) {
    SCOPED_TRACE(line);
    const std::string body = std::string(line) + "\r\nabc\r\n0\r\n\r\n";
    const resp_outcome resp = run_response("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + body);
    EXPECT_EQ(resp.error, kParseFailed);
    EXPECT_FALSE(resp.finished);
    const requ_outcome requ = run_request("POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + body);
    EXPECT_EQ(requ.error, kParseFailed);
  }
}

TEST(walle_mends, chunk_size_beyond_7fffffff_is_a_parse_failure) {
  // 80000000 is the first value past the limit and ffffffff the largest that fits 32 bits.
  // 100000000000 is 2^44, whose low 32 bits are all zero, so a size that wrapped would be taken
  // for the last chunk.
  for (const char* line : {"80000000", "ffffffff", "100000000000"}) {
    SCOPED_TRACE(line);
    const resp_outcome out =
        run_response(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + line + "\r\nabc");
    EXPECT_EQ(out.error, kParseFailed);
  }
  // The largest size still accepted waits for its data.
  const resp_outcome big = run_response("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nabc");
  // Here the size line is valid and "abc" is only the start of the chunk, so the run ends with the
  // stream's eof and not with a parse failure.
  EXPECT_EQ(big.error, boost::asio::error::eof);
}

TEST(walle_mends, trailer_after_the_last_chunk_is_forwarded) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string body = "3\r\nabc\r\n0\r\nExpires: 0\r\nX-Check: abc\r\n\r\n";
  run_options bytes;
  bytes.cuts = every_byte(head.size() + body.size());
  // Capture is switched on to show the two views of one body: the client gets sizes, line ends and
  // trailer unchanged, while the captured body holds the chunk data alone.
  bytes.need = true;
  const resp_outcome out = run_response(head + body, bytes);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_EQ(out.forwarded, head + body);
  EXPECT_EQ(http_test::captured(out.resp->body), "abc");
}

TEST(walle_mends, chunked_request_body_is_forwarded_and_captured) {
  const std::string head = "POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Two chunks of 4 and 5 bytes, the second with an extension. The extension must survive in the
  // forwarded bytes but leave no trace in the capture, which joins the data to "wikipedia".
  const std::string body = "4\r\nwiki\r\n5;x=y\r\npedia\r\n0\r\n\r\n";
  run_options options;
  options.need = true;
  options.cuts = every(7, head.size() + body.size());
  const requ_outcome out = run_request(head + body, options);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.forwarded, http_test::with_via(head + body));
  EXPECT_EQ(http_test::captured(out.requ->body), "wikipedia");
}

TEST(walle_mends, interim_responses_are_forwarded_and_the_final_one_is_read) {
  const std::string input =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n"
      "HTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\ndone";
  for (bool bytewise : {false, true}) {
    run_options options;
    options.need = true;
    if (bytewise) options.cuts = every_byte(input.size());
    const resp_outcome out = run_response(input, options);
    EXPECT_EQ(out.error.value(), 0);
    EXPECT_EQ(out.resp->status, 201);
    EXPECT_EQ(out.resp->message, "Created");
    // The 102 response carried "X: y". Finding only Content-Length here shows that headers of an
    // interim response do not stay in the record of the final one, although its head was
    // forwarded.
    EXPECT_EQ(out.resp->headers, (http::header_list{{"Content-Length", "4"}}));
    EXPECT_EQ(out.forwarded, input);
    EXPECT_EQ(http_test::captured(out.resp->body), "done");
  }
}

TEST(walle_mends, reply_to_head_ends_with_its_head) {
  run_options options;
  // The kit puts this method on the request given to the response machine. Without it the chunked
  // header would announce a body, and the machine would wait for chunks that the input does not
  // have.
  options.method = "HEAD";
  const std::string input = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const resp_outcome out = run_response(input, options);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.forwarded, input);
}

TEST(walle_mends, redirect_body_is_read_and_forwarded) {
  const std::string input = "HTTP/1.1 301 Moved\r\nContent-Length: 5\r\n\r\nmoved";
  const resp_outcome out = run_response(input);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_EQ(out.forwarded, input);
}

TEST(walle_mends, status_line_without_reason_keeps_every_header) {
  // The line ends right after the status, so a search for the reason that ran past the line end
  // would swallow Content-Length. That is why the header is placed first and both headers are
  // compared.
  const resp_outcome out = run_response("HTTP/1.1 404\r\nContent-Length: 1\r\nServer: s\r\n\r\nx");
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_EQ(out.resp->status, 404);
  EXPECT_EQ(out.resp->message, "");
  EXPECT_EQ(out.resp->headers, (http::header_list{{"Content-Length", "1"}, {"Server", "s"}}));
}

TEST(walle_mends, head_longer_than_the_buffer_is_refused_as_too_long) {
  const std::string huge_value(40000, 'v');
  log_lines data(log_def::data_log);
  const requ_outcome requ = run_request("GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + huge_value + "\r\n\r\n");
  EXPECT_EQ(requ.error, http::make_http_error(http::head_too_long));
  EXPECT_TRUE(requ.forwarded.empty());
  EXPECT_TRUE(data.has(" input buffer full, head too long! "));
  std::string many_headers = "HTTP/1.1 200 OK\r\n";
  // Here no single line is long: 2000 headers of 18 bytes plus the digits of their number come to
  // 42890 bytes. The limit therefore has to hold for the head as a whole, not just for one value
  // as in the request above.
  for (int i = 0; i < 2000; ++i) many_headers += "X-Header-" + std::to_string(i) + ": value\r\n";
  const resp_outcome resp = run_response(many_headers + "\r\n");
  EXPECT_EQ(resp.error, http::make_http_error(http::head_too_long));
  EXPECT_TRUE(resp.forwarded.empty());
  // A head just below the limit still passes, and its bytes are intact.
  const std::string fits = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(32000, 'w') + "\r\nContent-Length: 2\r\n\r\nok";
  run_options pieces;
  pieces.cuts = every(5000, fits.size());
  const resp_outcome ok = run_response(fits, pieces);
  EXPECT_EQ(ok.error.value(), 0);
  EXPECT_EQ(ok.forwarded, fits);
}

TEST(walle_mends, captured_body_over_the_buffer_is_its_first_32768_bytes_whole) {
  std::string body;
  // The pattern repeats every 23 bytes, and 32768 leaves a remainder of 16 when divided by 23.
  // Bytes one buffer length apart therefore differ, and data overwritten or shifted by a wrap
  // shows up in the comparisons.
  for (int i = 0; i < 40000; ++i) body.push_back(static_cast<char>('a' + i % 23));
  run_options options;
  options.need = true;
  options.cuts = every(1000, 60000);
  // With neither a length nor chunks, this body runs until the stream ends. All 40000 bytes must
  // be forwarded even though the capture stops at 32768.
  const resp_outcome resp = run_response("HTTP/1.1 200 OK\r\n\r\n" + body, options);
  // The input buffer wrapped round more than once on the way.
  EXPECT_EQ(resp.forwarded, "HTTP/1.1 200 OK\r\n\r\n" + body);
  ASSERT_TRUE(resp.resp->body);
  EXPECT_EQ(http_test::captured(resp.resp->body), body.substr(0, 32768));
  const requ_outcome requ = run_request("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 40000\r\n\r\n" + body, options);
  ASSERT_TRUE(requ.requ->body);
  EXPECT_EQ(http_test::captured(requ.requ->body), body.substr(0, 32768));
}

TEST(walle_mends, exception_in_start_completes_with_parse_failed_and_stays_inside) {
  boost::asio::io_service io;
  http_test::script_bio client(io, "");
  boost::system::error_code result;
  int calls = 0;
  // Throws as soon as the machine asks for its first read, which happens inside start.
  auto throwing_reader = [](char*, unsigned, http::io_handler) { throw std::runtime_error("reader broke"); };
  log_lines main(log_def::main_log);
  http::resp::resp_walle machine(io);
  EXPECT_NO_THROW(machine.start(throwing_reader, client.writer(), boost::make_shared<http::response>(),
                                [&](const boost::system::error_code& e) {
                                  result = e;
                                  ++calls;
                                },
                                boost::make_shared<http::catch_unit>(boost::shared_ptr<http::catch_stg>())));
  // The io_service is never run in this test, so the completion must already have been called by
  // the time start returns.
  EXPECT_EQ(result, kParseFailed);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(main.has("reader broke"));
  http::requ::requ_walle requ_machine(io);
  // The counter is shared by both machines and has to start from zero again. The second machine
  // also gets a null catch unit, where the first had a unit around a null strategy.
  calls = 0;
  EXPECT_NO_THROW(requ_machine.start(throwing_reader, client.writer(), boost::make_shared<http::request>(),
                                     [&](const boost::system::error_code&) { ++calls; },
                                     boost::shared_ptr<http::catch_unit>()));
  EXPECT_EQ(calls, 1);
}

TEST(walle_mends, exception_from_the_completion_stays_inside_the_io_handler) {
  boost::asio::io_service io;
  http_test::script_bio client(io, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  http_test::script_bio upstream(io, "");
  std::vector<boost::system::error_code> results;
  http::requ::requ_walle machine(io);
  machine.start(client.reader(), upstream.writer(), boost::make_shared<http::request>(),
                [&](const boost::system::error_code& e) {
                  // The result is recorded before the throw, so a call counts even though it
                  // fails. The lambda throws on its second call too, and that exception must not
                  // leave io.run() either.
                  results.push_back(e);
                  throw std::runtime_error("completion broke");
                },
                boost::shared_ptr<http::catch_unit>());
  EXPECT_NO_THROW(io.run());
  // The finished request first, then the failure the guard reports.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].value(), 0);
  EXPECT_EQ(results[1], kParseFailed);
}

TEST(walle_mends, empty_read_of_the_response_stops_with_empty_data) {
  boost::asio::io_service io;
  // The head stops after the status line, without the blank line that would end it, so the machine
  // still needs input when the empty read comes.
  http_test::script_bio upstream(io, "HTTP/1.1 200 OK\r\n");
  upstream.empty_read_before(1);
  http_test::script_bio client(io, "");
  boost::system::error_code result;
  http::resp::resp_walle machine(io);
  machine.start(upstream.reader(), client.writer(), boost::make_shared<http::response>(),
                [&](const boost::system::error_code& e) { result = e; },
                boost::make_shared<http::catch_unit>(boost::shared_ptr<http::catch_stg>()));
  io.run();
  EXPECT_EQ(result, http::make_http_error(http::empty_data));
}

}  // namespace
