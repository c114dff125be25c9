// The response machine fed whole, one byte per read and split at every
// position: the same record, and the upstream's bytes passed on unchanged.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <string>
#include <vector>

#include "http/http_error.h"
#include "tests/http/script_bio.h"
#include "tests/http/walle_test_kit.h"

namespace {

using http_test::every;
using http_test::every_byte;
using http_test::log_lines;
using http_test::resp_outcome;
using http_test::run_options;
using http_test::run_response;

// One scripted upstream answer and what must come of it. The same row serves the whole, bytewise
// and split runs, so its expectations must not depend on where the reads end.
struct response_case {
  const char* name;
  std::string input;
  // Decides whether a body follows: the HEAD row announces Content-Length: 100, yet its reply ends
  // at the head.
  std::string method;  // of the request answered
  std::string version;
  // In the row with a 100 Continue, the status, message and headers are those of the final answer,
  // while both heads are forwarded.
  int status;
  std::string message;
  http::header_list headers;
  // npos means the whole input. A smaller number counts from the first byte, head included: 40 in
  // the EXTRA row is 38 bytes of head and the 2 of "ok"; 48 in the 101 row is the head alone, so
  // "raw" stays behind.
  std::size_t forwarded;  // how much of the input goes to the client
  // The body as decoded: the chunked row keeps 26 letters (1a in hex) and 123, without size lines
  // or trailer.
  std::string captured;
};

const std::vector<response_case>& response_table() {
  static const std::vector<response_case> rows = {
      {"length_delimited", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x\r\n\r\nhello", "GET", "HTTP/1.1", 200, "OK",
       {{"Content-Length", "5"}, {"Server", "x"}}, std::string::npos, "hello"},
      {"chunked_with_extension_and_trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "1a;name=v\r\nabcdefghijklmnopqrstuvwxyz\r\n3\r\n123\r\n0\r\nExpires: never\r\nX-T: 1\r\n\r\n",
       "GET", "HTTP/1.1", 200, "OK", {{"Transfer-Encoding", "chunked"}}, std::string::npos,
       "abcdefghijklmnopqrstuvwxyz123"},
      {"not_modified_is_bodiless", "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n", "GET", "HTTP/1.1", 304,
       "Not Modified", {{"ETag", "\"x\""}}, std::string::npos, ""},
      {"no_content_is_bodiless", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", "GET", "HTTP/1.1", 204,
       "No Content", {{"Content-Length", "10"}}, std::string::npos, ""},
      {"interim_continue_then_final", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       "POST", "HTTP/1.1", 200, "OK", {{"Content-Length", "2"}}, std::string::npos, "ok"},
      {"status_line_without_reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", "GET", "HTTP/1.1", 200, "",
       {{"Content-Length", "2"}}, std::string::npos, "ok"},
      {"redirect_keeps_its_body", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 3\r\n\r\nabc", "GET",
       "HTTP/1.1", 302, "Found", {{"Location", "/x"}, {"Content-Length", "3"}}, std::string::npos, "abc"},
      {"header_without_blank", "HTTP/1.0 200 OK\r\nContent-Length:3\r\nX-Tab:\tv\r\n\r\nxyz", "GET", "HTTP/1.0", 200,
       "OK", {{"Content-Length", "3"}, {"X-Tab", "v"}}, std::string::npos, "xyz"},
      {"read_to_close", "HTTP/1.0 200 OK\r\nServer: s\r\n\r\nuntil the close", "GET", "HTTP/1.0", 200, "OK",
       {{"Server", "s"}}, std::string::npos, "until the close"},
      {"head_reply_is_bodiless", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "HEAD", "HTTP/1.1", 200, "OK",
       {{"Content-Length", "100"}}, std::string::npos, ""},
      {"bytes_after_the_body_are_not_passed_on", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", "GET",
       "HTTP/1.1", 200, "OK", {{"Content-Length", "2"}}, 40, "ok"},
      {"switching_protocols_ends_at_its_head", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nraw", "GET",
       "HTTP/1.1", 101, "Switching Protocols", {{"Upgrade", "x"}}, 48, ""},
  };
  return rows;
}

// Checks one run against its row. `captured` must match the run's `need`: with capture off the
// body pointer has to be null, not an empty body.
void expect_response(const response_case& row, const resp_outcome& out, bool captured) {
  EXPECT_EQ(out.error.value(), 0) << out.error.message();
  EXPECT_EQ(out.completions, 1);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.resp->version, row.version);
  EXPECT_EQ(out.resp->status, row.status);
  EXPECT_EQ(out.resp->message, row.message);
  EXPECT_EQ(out.resp->headers, row.headers);
  EXPECT_EQ(out.forwarded, row.input.substr(0, row.forwarded));
  if (captured) {
    // On a null body the assertion leaves this function before the next line uses the pointer; the
    // caller's loop goes on with the next row.
    ASSERT_TRUE(out.resp->body);
    EXPECT_EQ(http_test::captured(out.resp->body), row.captured);
  } else {
    EXPECT_FALSE(out.resp->body);
  }
}

TEST(resp_walle, table_whole_and_one_byte_per_read) {
  for (const response_case& row : response_table()) {
    SCOPED_TRACE(row.name);
    run_options whole;
    whole.need = true;
    whole.method = row.method;
    expect_response(row, run_response(row.input, whole), true);
    // `need` is left at its default here, so this pass also covers a run without capture.
    run_options bytes;
    bytes.method = row.method;
    bytes.cuts = every_byte(row.input.size());
    expect_response(row, run_response(row.input, bytes), false);
  }
}

TEST(resp_walle, table_split_at_every_position) {
  for (const response_case& row : response_table()) {
    // A cut at 0 or at the full size would split nothing, so 1 to size - 1 covers each real split.
    for (std::size_t at = 1; at < row.input.size(); ++at) {
      SCOPED_TRACE(std::string(row.name) + " split at " + std::to_string(at));
      run_options split;
      split.cuts = {at};
      split.need = true;
      split.method = row.method;
      expect_response(row, run_response(row.input, split), true);
    }
  }
}

TEST(resp_walle, length_100_goes_with_the_head_in_one_write_and_logs_one_step) {
  log_lines data(log_def::data_log);
  const std::string input = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'q');
  const resp_outcome out = run_response(input);
  // The head is 40 bytes, so one block of 140 shows that head and body were not written apart.
  EXPECT_EQ(out.blocks, (std::vector<std::size_t>{input.size()}));
  EXPECT_EQ(out.forwarded, input);
  // Body bytes go on as they arrive: those that came with the head in its
  // write, the rest in a write of their own.
  run_options later;
  // The cut at 90 leaves 50 body bytes in the head's read, hence writes of 90 and 50.
  later.cuts = {input.size() - 50};
  const resp_outcome split = run_response(input, later);
  EXPECT_EQ(split.blocks, (std::vector<std::size_t>{input.size() - 50, 50}));
  EXPECT_EQ(split.forwarded, input);
  EXPECT_TRUE(data.has("[dbg: http::resp::block_parse::react] : parse data  len : 100 left data len : 100totalen len :100"));
  EXPECT_TRUE(data.has(" parse block data  len: 100"));
  EXPECT_TRUE(data.has("http::resp::resp_walle::start] : pase response start ..............."));
}

TEST(resp_walle, read_to_close_in_three_reads) {
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  const std::string input = head + "aaa" + "bbbb" + "ccccc";
  run_options options;
  // The cuts fall behind "aaa" and "bbbb", at 22 and 26 with a 19-byte head. Unlike a body with a
  // length, this one never shares the head's write, even for bytes that came before the first cut.
  options.cuts = {head.size() + 3, head.size() + 7};
  options.need = true;
  log_lines data(log_def::data_log);
  const resp_outcome out = run_response(input, options);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.blocks, (std::vector<std::size_t>{head.size(), 3, 4, 5}));
  EXPECT_EQ(out.forwarded, input);
  EXPECT_EQ(http_test::captured(out.resp->body), "aaabbbbccccc");
  EXPECT_TRUE(data.has(" parse eof data"));
}

TEST(resp_walle, read_to_close_with_end_of_stream_on_the_last_bytes) {
  run_options options;
  // The last bytes and the end of stream come in one completion, so the machine has to use the
  // bytes before it acts on the error, or "tail" would be lost.
  options.eof_with_last = true;
  const std::string input = "HTTP/1.1 200 OK\r\n\r\ntail";
  const resp_outcome out = run_response(input, options);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_EQ(out.forwarded, input);
}

TEST(resp_walle, large_chunk_goes_out_in_slices_of_at_least_8192) {
  std::string data;
  // 26 does not divide 8192, so slices that were swapped would show in the comparison.
  for (int i = 0; i < 20000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string input = head + "4e20\r\n" + data + "\r\n0\r\n\r\n";
  run_options options;
  options.cuts = every(8192, input.size());
  options.need = true;
  const resp_outcome out = run_response(input, options);
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_EQ(out.forwarded, input);
  EXPECT_EQ(http_test::captured(out.resp->body), data);
  // Head, then the slices; every slice that ends inside the chunk holds at
  // least 8192 bytes.
  std::size_t sent = 0;
  // 6 is the size line "4e20" (20000 in hex) with its CRLF, 2 the CRLF behind the data.
  const std::size_t chunk_end = head.size() + 6 + data.size() + 2;
  for (std::size_t block : out.blocks) {
    sent += block;
    // Leaves out the head's own block and the one that reaches the chunk's end, which holds only
    // what is left.
    if (sent > head.size() && sent < chunk_end) {
      EXPECT_GE(block, 8192u);
    }
  }
}

TEST(resp_walle, upstream_closing_in_the_head_is_an_error) {
  log_lines data(log_def::data_log);
  // The input stops inside a field line. An unfinished head is not passed on, so the client gets
  // no byte.
  const resp_outcome out = run_response("HTTP/1.1 200 OK\r\nServ");
  EXPECT_EQ(out.error, boost::asio::error::eof);
  EXPECT_TRUE(out.forwarded.empty());
  EXPECT_TRUE(data.has("http::resp::data_lack::react] :  read empty data! "));
}

TEST(resp_walle, upstream_closing_in_a_length_body_is_an_error) {
  // What came of the body still went on.
  const resp_outcome out = run_response("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_EQ(out.error, boost::asio::error::eof);
  EXPECT_EQ(out.forwarded, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
}

TEST(resp_walle, not_modified_logs_no_data_parse) {
  log_lines data(log_def::data_log);
  const resp_outcome out = run_response("HTTP/1.1 304 Not Modified\r\n\r\n");
  EXPECT_EQ(out.error.value(), 0);
  EXPECT_TRUE(data.has("http::resp::resp_info::react] :  no data parse "));
}

TEST(resp_walle, without_capture_nothing_is_kept) {
  const resp_outcome out = run_response("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_FALSE(out.resp->body);
  run_options options;
  options.need = true;
  const resp_outcome kept = run_response("HTTP/1.1 204 No Content\r\n\r\n", options);
  // With capture on, a bodiless answer gives a body of size 0; null stands for capture off.
  ASSERT_TRUE(kept.resp->body);
  EXPECT_EQ(kept.resp->body->size(), 0u);
}

}  // namespace
