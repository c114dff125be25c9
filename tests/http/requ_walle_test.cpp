// The request machine fed whole, one byte per read and split at every
// position: the same record and the same bytes passed on upstream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>

#include "http/http_error.h"
#include "http/requ_walle.h"
#include "tests/http/script_bio.h"
#include "tests/http/walle_test_kit.h"

namespace {

using http_test::every;
using http_test::every_byte;
using http_test::log_lines;
using http_test::requ_outcome;
using http_test::run_options;
using http_test::run_request;

struct request_case {
  const char* name;
  std::string input;
  std::string method, uri, version;
  http::header_list headers;
  std::string forwarded;  // what goes upstream
  std::string captured;   // the kept body when the exchange is captured
};

// Inputs may hold more than one request's bytes; what follows the first request must show up
// neither in forwarded nor in captured. In the chunked row, forwarded keeps the chunk sizes,
// extension and trailer, while captured holds just the 5 + 6 = 11 bytes of "hello world". The
// static table is built once, so the returned reference stays good for every test.
const std::vector<request_case>& request_table() {
  static const std::vector<request_case> rows = {
      {"get_path_form",
       "GET /a HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n",
       "GET",
       "/a",
       "HTTP/1.1",
       {{"Host", "h"}, {"Accept", "*/*"}},
       "GET /a HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n",
       ""},
      {"get_absolute_form",
       "GET http://h.com/a?b=1 HTTP/1.1\r\nHost: h.com\r\nProxy-Connection: keep-alive\r\nUser-Agent: t\r\n\r\n",
       "GET",
       "http://h.com/a?b=1",
       "HTTP/1.1",
       {{"Host", "h.com"}, {"Proxy-Connection", "keep-alive"}, {"User-Agent", "t"}},
       "GET /a?b=1 HTTP/1.1\r\nHost: h.com\r\nConnection: keep-alive\r\nUser-Agent: t\r\n\r\n",
       ""},
      {"post_with_body",
       "POST /f HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789",
       "POST",
       "/f",
       "HTTP/1.1",
       {{"Host", "h"}, {"Content-Length", "10"}},
       "POST /f HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789",
       "0123456789"},
      {"header_without_blank_and_with_tabs",
       "GET / HTTP/1.1\r\nHost:h\r\nX-A:\t v w \t\r\n\r\n",
       "GET",
       "/",
       "HTTP/1.1",
       {{"Host", "h"}, {"X-A", "v w"}},
       "GET / HTTP/1.1\r\nHost: h\r\nX-A: v w\r\n\r\n",
       ""},
      {"empty_value_is_dropped",
       "GET / HTTP/1.0\r\nX-Empty: \r\nHost: h\r\n\r\n",
       "GET",
       "/",
       "HTTP/1.0",
       {{"Host", "h"}},
       "GET / HTTP/1.0\r\nHost: h\r\n\r\n",
       ""},
      {"chunked_body_with_extension_and_trailer",
       "POST /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
       "POST",
       "/up",
       "HTTP/1.1",
       {{"Host", "h"}, {"Transfer-Encoding", "chunked"}},
       "POST /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
       "hello world"},
      {"pipelined_request_stays_unparsed",
       "GET /1 HTTP/1.1\r\nHost: h\r\n\r\nGET /2 HTTP/1.1\r\n\r\n",
       "GET",
       "/1",
       "HTTP/1.1",
       {{"Host", "h"}},
       "GET /1 HTTP/1.1\r\nHost: h\r\n\r\n",
       ""},
      {"bytes_after_the_body_stay_unparsed",
       "PUT /p HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabcEXTRA",
       "PUT",
       "/p",
       "HTTP/1.1",
       {{"Host", "h"}, {"Content-Length", "3"}},
       "PUT /p HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc",
       "abc"},
  };
  return rows;
}

// Checks one finished run against its row. The captured argument says whether the run asked for
// the body to be kept, which changes the expected body but nothing else.
void expect_request(const request_case& row, const requ_outcome& out, bool captured) {
  EXPECT_EQ(out.error.value(), 0) << out.error.message();
  // Exactly one completion is expected, which catches a handler called twice as well as one never
  // called.
  EXPECT_EQ(out.completions, 1);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.requ->method, row.method);
  EXPECT_EQ(out.requ->uri, row.uri);
  EXPECT_EQ(out.requ->version, row.version);
  EXPECT_EQ(out.requ->headers, row.headers);
  // Rows are written without what with_via adds, so the same addition is applied to the expected
  // text before comparing.
  EXPECT_EQ(out.forwarded, http_test::with_via(row.forwarded));
  // An MD5 sum written in hexadecimal has 32 digits; the value itself is compared between runs by
  // the table test.
  EXPECT_EQ(out.requ->md5.size(), 32u);
  // A row with an empty captured text expects no body object at all, even when capture was asked
  // for.
  if (captured && !row.captured.empty()) {
    // The assertion leaves this helper before the next line could use a null body.
    ASSERT_TRUE(out.requ->body);
    EXPECT_EQ(http_test::captured(out.requ->body), row.captured);
  } else {
    EXPECT_FALSE(out.requ->body);
  }
}

TEST(requ_walle, table_whole_and_one_byte_per_read) {
  for (const request_case& row : request_table()) {
    SCOPED_TRACE(row.name);
    run_options whole;
    // This run asks for capture and the second one does not, so both outcomes for the body are
    // covered by the same rows.
    whole.need = true;
    const requ_outcome a = run_request(row.input, whole);
    expect_request(row, a, true);
    run_options bytes;
    bytes.cuts = every_byte(row.input.size());
    const requ_outcome b = run_request(row.input, bytes);
    expect_request(row, b, false);
    // Both keys must come out the same however the input was cut and whether or not the body was
    // kept.
    EXPECT_EQ(b.requ->md5, a.requ->md5);
    EXPECT_EQ(b.requ->shared_md5, a.requ->shared_md5);
  }
}

TEST(requ_walle, table_split_at_every_position) {
  for (const request_case& row : request_table()) {
    // Starting at 1 and stopping before the size leaves at least one byte on each side of the cut.
    // The 41 bytes of the first row give 40 runs, with cuts inside names, line ends and the blank
    // line.
    for (std::size_t at = 1; at < row.input.size(); ++at) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(at));
      run_options split;
      split.cuts = {at};
      split.need = true;
      expect_request(row, run_request(row.input, split), true);
    }
  }
}

// The log texts are compared as they are printed, with their uneven blanks and run-together words,
// so a change in the log's wording must be made here too.
TEST(requ_walle, post_of_100_logs_one_step) {
  log_lines data(log_def::data_log);
  const requ_outcome out =
      run_request("POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'));
  EXPECT_EQ(out.blocks.size(), 2u);
  // All three numbers are 100 because the body is handled in one step: the bytes at hand, those
  // still due and the announced total are equal.
  EXPECT_TRUE(data.has("[dbg: http::requ::block_parse::react] : parse data  len : 100 left data len : 100totalen len :100"));
  EXPECT_TRUE(data.has("http::requ::requ_walle::start] :  request  parse  start ..............."));
  EXPECT_TRUE(data.has(" begin request data parse "));
  EXPECT_TRUE(data.has("http::requ::requ_end::react] :  parse request  finish! "));
}

TEST(requ_walle, request_without_body_logs_keys_and_no_data_parse) {
  log_lines data(log_def::data_log);
  // A length of 0 is announced here, and the log must show that this leads past the body step just
  // as a missing length would.
  const requ_outcome out = run_request("GET /k HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(out.error.value(), 0);
  // The expected lines are built from the keys in the record, so this checks that the log and the
  // record agree without fixing a sum in the test.
  EXPECT_TRUE(data.has("request md5:" + out.requ->md5));
  EXPECT_TRUE(data.has("request shared md5 :" + out.requ->shared_md5));
  EXPECT_TRUE(data.has("request uri:/k"));
  EXPECT_TRUE(data.has(" no data parse "));
}

TEST(requ_walle, capture_is_decided_before_the_body) {
  run_options options;
  options.need = true;
  // The request is 52 bytes long, so 60 cuts are enough to deliver every byte in a read of its
  // own. That leaves a wide gap between the end of the head and the end of the body.
  options.cuts = every_byte(60);
  const requ_outcome out = run_request("POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody", options);
  EXPECT_EQ(out.stg->asked, 1);
  // Two headers, Host and Content-Length, must already be in the record when the question is put,
  // and no body may exist yet. A strategy can therefore judge by the complete head.
  EXPECT_EQ(out.stg->headers_when_asked, 2u);
  EXPECT_FALSE(out.stg->body_when_asked);
  ASSERT_TRUE(out.requ->body);
  EXPECT_EQ(http_test::captured(out.requ->body), "body");
}

TEST(requ_walle, end_of_stream_in_the_head_stops_with_it) {
  log_lines data(log_def::data_log);
  // The input stops inside the last header line, before its line end. Nothing may have gone
  // upstream, since the head is passed on as a whole once it is complete.
  const requ_outcome out = run_request("GET / HTTP/1.1\r\nHost: h");
  EXPECT_EQ(out.error, boost::asio::error::eof);
  EXPECT_FALSE(out.finished);
  EXPECT_TRUE(out.forwarded.empty());
  EXPECT_TRUE(data.has("http::requ::data_lack::react] :  input is  eof! "));
}

TEST(requ_walle, body_shorter_than_announced_stops_at_end_of_stream) {
  // The input falls 700 bytes short of the 9000 announced. The end of stream must be reported as
  // an error, although the bytes before it are still passed on.
  const std::string input = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 9000\r\n\r\n" + std::string(8300, 'z');
  const requ_outcome out = run_request(input);
  EXPECT_EQ(out.error, boost::asio::error::eof);
  // The head and every body byte that arrived went on.
  EXPECT_TRUE(out.forwarded == http_test::with_via(input));
}

TEST(requ_walle, bytes_with_end_of_stream_are_parsed_first) {
  run_options options;
  // The final read brings both data and the end of stream. As that data completes the request, the
  // end of stream must not turn into an error.
  options.eof_with_last = true;
  const requ_outcome out = run_request("GET / HTTP/1.1\r\nHost: h\r\n\r\n", options);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_TRUE(out.finished);
}

TEST(requ_walle, empty_read_without_error_resumes) {
  boost::asio::io_service io;
  // The request is 27 bytes long, 16 + 9 + 2, so the cuts reach its end.
  http_test::script_bio client(io, "GET / HTTP/1.1\r\nHost: h\r\n\r\n", every_byte(27));
  // A read that brings no bytes and no error must lead to another read; taken for the end of the
  // input, it would leave the request unfinished.
  client.empty_read_before(3);
  http_test::script_bio upstream(io, "");
  auto requ = boost::make_shared<http::request>();
  // Starts as an error, so a handler that is never called fails the check below instead of passing
  // by default.
  boost::system::error_code result(1, boost::system::generic_category());
  http::requ::requ_walle machine(io);
  machine.start(client.reader(), upstream.writer(), requ, [&](const boost::system::error_code& e) { result = e; },
                boost::shared_ptr<http::catch_unit>());
  io.run();
  EXPECT_EQ(result.value(), 0);
  EXPECT_EQ(requ->method, "GET");
  EXPECT_EQ(upstream.written(), http_test::with_via("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
}

TEST(requ_walle, write_error_stops_with_it) {
  boost::asio::io_service io;
  http_test::script_bio client(io, "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nab");
  http_test::script_bio upstream(io, "");
  // The client side delivers a full request, so the error reported can come from the upstream side
  // alone.
  upstream.fail_write(1, boost::asio::error::broken_pipe);
  boost::system::error_code result;
  int calls = 0;
  http::requ::requ_walle machine(io);
  machine.start(client.reader(), upstream.writer(), boost::make_shared<http::request>(),
                [&](const boost::system::error_code& e) {
                  result = e;
                  ++calls;
                },
                boost::shared_ptr<http::catch_unit>());
  io.run();
  EXPECT_EQ(result, boost::asio::error::broken_pipe);
  // A failed write must end the run with a single call, with no second report from work still
  // under way.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(machine.finished());
}

TEST(requ_walle, activity_mark_is_set_by_completed_io) {
  boost::asio::io_service io;
  http_test::script_bio client(io, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  http_test::script_bio upstream(io, "");
  http::requ::requ_walle machine(io);
  // swap_active returns the earlier mark and stores the new one. A new machine starts out marked
  // active, so the first call gives true and the second shows that it was cleared.
  EXPECT_TRUE(machine.swap_active(false));
  EXPECT_FALSE(machine.swap_active(false));
  machine.start(client.reader(), upstream.writer(), boost::make_shared<http::request>(),
                [](const boost::system::error_code&) {}, boost::shared_ptr<http::catch_unit>());
  // Starting the machine queues its first read, but nothing completes until the loop runs, so the
  // mark must still be clear.
  EXPECT_FALSE(machine.swap_active(false));
  io.run();
  EXPECT_TRUE(machine.swap_active(false));
}

}  // namespace
