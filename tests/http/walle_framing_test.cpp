// Where a message ends, read as RFC 9112 reads it: both machines fed each
// case whole, one byte per read and split at every position. A refused
// message stops the machine with parse_failed before the faulty part goes
// on; a valid one goes on exactly, and a strict reader frames what went on
// the same way the machine did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_error.h"
#include "tests/http/script_bio.h"
#include "tests/http/strict_reader.h"
#include "tests/http/walle_test_kit.h"

namespace {

using http_test::captured;
using http_test::with_via;
using http_test::every_byte;
using http_test::read_strict_request;
using http_test::read_strict_response;
using http_test::requ_outcome;
using http_test::resp_outcome;
using http_test::run_options;
using http_test::run_request;
using http_test::run_response;
using http_test::strict_message;

// Drives the request and the response machine with tables of HTTP messages and compares the error,
// the bytes that went on and the kept body with each row. A row runs once for every cutting of its
// input, so a result may not depend on where a read ends. The templates expect_refused and
// expect_passed hold the checks, and request_machine or response_machine tells them how to run,
// read back and frame one side. Tables leave out the Via entry, which sent adds for requests. What
// a passed row sends on is framed a second time by the strict reader.
const boost::system::error_code kParseFailed = http::make_http_error(http::parse_failed);

// The ways each case is cut into reads: whole, one byte per read, and in
// two at every position.
std::vector<run_options> cuttings(std::size_t size, const std::string& method = "GET") {
  std::vector<run_options> all;
  run_options whole;
  all.push_back(whole);
  run_options bytes;
  bytes.cuts = every_byte(size);
  all.push_back(bytes);
  // Position 0 and position size are left out because a cut there would leave the input whole. An
  // input of 4 bytes is split at 1, 2 and 3, which with the two runs above makes 5.
  for (std::size_t at = 1; at < size; ++at) {
    run_options split;
    split.cuts = {at};
    all.push_back(split);
  }
  // Set in one pass at the end so that the whole and the byte by byte run get the same settings as
  // the splits.
  for (auto& o : all) {
    o.need = true;
    o.method = method;
  }
  return all;
}

// Tells the cuttings apart by their number of cuts alone, so a failure names the read boundary
// that caused it. Options with several cuts other than every byte would get the wrong label.
std::string trace_of(const run_options& o) {
  if (o.cuts.empty()) return "whole";
  if (o.cuts.size() == 1) return "split at " + std::to_string(*o.cuts.begin());
  return "byte by byte";
}

// A row for expect_refused. A fault in the head leaves `forwarded` empty; a fault in a chunked
// body leaves the head and the good chunks before it.
struct refused_case {
  const char* name;
  std::string input;
  std::string forwarded;  // what went on before the fault was found
};

// A row for expect_passed. Input and `forwarded` differ where a machine rewrites: skipped empty
// lines, a changed target or Host, dropped trailer fields. The body is without chunk framing,
// unless the message runs to the close, when the bytes stand as they came.
struct passed_case {
  const char* name;
  std::string input;
  std::string forwarded;  // exactly what goes on
  std::string body;       // the body as the machine keeps it
};

// The two machines as the tables drive them.
struct request_machine {
  static requ_outcome run(const std::string& input, const run_options& o) { return run_request(input, o); }
  // A request may hold no body object at all; that counts as an empty body, so rows without one
  // can expect "".
  static std::string kept(const requ_outcome& out) { return out.requ->body ? captured(out.requ->body) : ""; }
  // The method argument is ignored: it is there so that expect_passed can call both machines
  // alike. A request names its own method.
  static strict_message strict(const std::string& passed_on, const std::string&) {
    return read_strict_request(passed_on);
  }
  // What goes on of a table's text: a request's head gains the Via entry.
  static std::string sent(const std::string& text) { return with_via(text); }
};

// The reply side needs the request's method for framing, since a reply to HEAD has no body
// whatever its fields say.
struct response_machine {
  static resp_outcome run(const std::string& input, const run_options& o) { return run_response(input, o); }
  static std::string kept(const resp_outcome& out) { return captured(out.resp->body); }
  static strict_message strict(const std::string& passed_on, const std::string& method) {
    // Passing true for `closed` lets replies without a length count as complete, as the rows that
    // run to the close need.
    return read_strict_response(passed_on, method, true);
  }
  // Replies gain no Via entry, so the table text is compared as it stands.
  static std::string sent(const std::string& text) { return text; }
};

// Runs each row in every cutting and expects one completion with parse_failed, no finish, and just
// the row's `forwarded` bytes sent on. An empty expectation goes through sent too, so with_via has
// to leave empty text alone for it to mean that nothing went on.
template <class Machine>
void expect_refused(const std::vector<refused_case>& rows) {
  for (const refused_case& row : rows) {
    for (const run_options& o : cuttings(row.input.size())) {
      SCOPED_TRACE(std::string(row.name) + ", " + trace_of(o));
      const auto out = Machine::run(row.input, o);
      EXPECT_EQ(out.error, kParseFailed) << out.error.message();
      EXPECT_EQ(out.completions, 1);
      EXPECT_FALSE(out.finished);
      EXPECT_EQ(out.forwarded, Machine::sent(row.forwarded));
      // The EXPECT macros do not stop the test, so a wrong error or wrong bytes end this row here,
      // before each further split repeats the failure. The next row still runs.
      if (out.error != kParseFailed || out.forwarded != Machine::sent(row.forwarded)) break;
    }
  }
}

// Expects the machine to finish without error and then reads its output with the strict reader.
// That reader gets the forwarded bytes, not the input, because the input may hold things it
// refuses, such as empty lines before the start line.
template <class Machine>
void expect_passed(const std::vector<passed_case>& rows, const std::string& method = "GET") {
  for (const passed_case& row : rows) {
    for (const run_options& o : cuttings(row.input.size(), method)) {
      SCOPED_TRACE(std::string(row.name) + ", " + trace_of(o));
      const auto out = Machine::run(row.input, o);
      EXPECT_EQ(out.error.value(), 0) << out.error.message();
      EXPECT_TRUE(out.finished);
      EXPECT_EQ(out.forwarded, Machine::sent(row.forwarded));
      EXPECT_EQ(Machine::kept(out), row.body);
      const strict_message strict = Machine::strict(out.forwarded, method);
      EXPECT_EQ(strict.verdict, strict_message::complete) << strict.why;
      // The message must use up all that went on: a shorter length would mean that bytes were left
      // over, which a receiver would take for the start of another message.
      EXPECT_EQ(strict.length, out.forwarded.size());
      EXPECT_EQ(strict.body, row.body);
      if (out.error || out.forwarded != Machine::sent(row.forwarded)) break;
    }
  }
}

// Stops after the Host line, without the empty line that ends a head. Each row adds its own fields
// and must bring that empty line itself.
const std::string kPost = "POST /p HTTP/1.1\r\nHost: h\r\n";

TEST(walle_framing, transfer_coding_is_read_from_every_header_and_must_end_in_chunked) {
  // Every row expects nothing to go on, although some faults sit in the last field: the framing is
  // settled over the whole head before any of it is sent. "Chunked" with a length of 30 shows that
  // the coding is matched in any case, since otherwise the length would frame the body. The order
  // of the two fields does not matter either.
  expect_refused<request_machine>({
      {"coding not ending in chunked", kPost + "Transfer-Encoding: deflate\r\n\r\n5\r\nhello\r\n0\r\n\r\n", ""},
      {"chunked then deflate", kPost + "Transfer-Encoding: chunked\r\nTransfer-Encoding: deflate\r\n\r\n5\r\nhello\r\n",
       ""},
      {"chunked twice", kPost + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", ""},
      {"capital chunked with a length", kPost + "Transfer-Encoding: Chunked\r\nContent-Length: 30\r\n\r\n0\r\n\r\n",
       ""},
      {"length before chunked", kPost + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ""},
      {"coding in an HTTP/1.0 request", "POST /p HTTP/1.0\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       ""},
      {"empty coding", kPost + "Transfer-Encoding: \r\n\r\n", ""},
      {"chunked with a parameter", kPost + "Transfer-Encoding: chunked;q=1\r\n\r\n0\r\n\r\n", ""},
      {"identity", kPost + "Transfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nx", ""},
  });
  const std::string chunks = "5\r\nhello\r\n0\r\n\r\n";
  // Several field lines count as one list, so gzip on one line and chunked on the next end in
  // chunked. Empty elements in this list are passed over, unlike in Content-Length, where "3," is
  // refused. The fields go on as written; only the framing is worked out from them.
  expect_passed<request_machine>({
      {"a list ending in chunked", kPost + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunks,
       kPost + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunks, "hello"},
      {"codings over two lines", kPost + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
       kPost + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, "hello"},
      {"coding names in any case", kPost + "transfer-encoding: CHUNKED\r\n\r\n" + chunks,
       kPost + "transfer-encoding: CHUNKED\r\n\r\n" + chunks, "hello"},
      {"empty list elements", kPost + "Transfer-Encoding: ,gzip ,, chunked\r\n\r\n" + chunks,
       kPost + "Transfer-Encoding: ,gzip ,, chunked\r\n\r\n" + chunks, "hello"},
  });
}

TEST(walle_framing, content_length_must_be_plain_digits_and_equal_in_every_value) {
  // Several bodies fit the number a lax reading would give: "+3" comes with 3 bytes, and "1 2"
  // with 12, the length if the blank were dropped. Such a reading would therefore pass as a
  // complete message and be caught here.
  expect_refused<request_machine>({
      {"two different lengths", kPost + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", ""},
      {"a list of different lengths", kPost + "Content-Length: 3, 4\r\n\r\nabcd", ""},
      {"a sign", kPost + "Content-Length: +3\r\n\r\nabc", ""},
      {"a blank inside", kPost + "Content-Length: 1 2\r\n\r\nabcdefghijkl", ""},
      {"an empty value", kPost + "Content-Length:\r\n\r\n", ""},
      {"an empty value with blanks", kPost + "Content-Length:  \r\n\r\n", ""},
      {"hexadecimal", kPost + "Content-Length: 0x3\r\n\r\nabc", ""},
      {"an empty list element", kPost + "Content-Length: 3,\r\n\r\nabc", ""},
      {"beyond the largest length", kPost + "Content-Length: 2147483648\r\n\r\nabc", ""},
  });
  // Equal values are compared as numbers for framing but not merged or rewritten: "003" takes 3
  // bytes of body and still goes on as "003".
  expect_passed<request_machine>({
      {"repeated equal lengths", kPost + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
       kPost + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", "abc"},
      {"a list of equal lengths", kPost + "Content-Length: 3, 3\r\n\r\nabc", kPost + "Content-Length: 3, 3\r\n\r\nabc",
       "abc"},
      {"leading zeros", kPost + "Content-Length: 003\r\n\r\nabc", kPost + "Content-Length: 003\r\n\r\nabc", "abc"},
  });
}

TEST(walle_framing, bad_length_is_refused_before_the_head_goes_upstream) {
  // Nothing of the request goes on: the length is read before the head.
  for (const char* value : {"ten", "-1", "99999999999"}) {
    SCOPED_TRACE(value);
    const requ_outcome out = run_request(kPost + "Content-Length: " + value + "\r\n\r\nbody");
    EXPECT_EQ(out.error, kParseFailed);
    EXPECT_TRUE(out.forwarded.empty());
    // `blocks` has one entry for each write, so this also shows that no write was made, which the
    // empty text alone would not.
    EXPECT_TRUE(out.blocks.empty());
  }
}

TEST(walle_framing, control_bytes_and_bare_line_ends_are_refused) {
  const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n";
  // The NUL row gives its length of 10 because a string built from a plain literal would end at
  // the NUL. The DEL literal is in two parts because the "b" after \x7f would be read as another
  // hexadecimal digit. A bare LF or CR is refused instead of passed on, since a receiver that
  // takes it for a line end would see a further field, such as the Transfer-Encoding in the first
  // row.
  expect_refused<request_machine>({
      {"bare LF inside a value", get + "X: y\nTransfer-Encoding: chunked\r\n\r\n", ""},
      {"bare CR inside a value", get + "Foo: 1\rBar: 2\r\n\r\n", ""},
      {"bare LF ending a line", get + "X: y\n\r\n", ""},
      {"control byte in a name", get + "X\x01Y: 1\r\n\r\n", ""},
      {"CR starting a name", get + "\rZGET /evil: 1\r\n\r\n", ""},
      {"blank before the colon", get + "Content-Length : 4\r\n\r\nabcd", ""},
      {"tab before the colon", get + "X\t: 4\r\n\r\n", ""},
      {"blank inside a name", get + "X Y: 4\r\n\r\n", ""},
      {"empty name", get + ": 4\r\n\r\n", ""},
      {"obsolete line fold", get + "X: a\r\n b\r\n\r\n", ""},
      {"folded line first", "GET / HTTP/1.1\r\n Host: h\r\n\r\n", ""},
      {"NUL in a value", get + std::string("X: a\0b\r\n\r\n", 10), ""},
      {"DEL in a value",
       get + "X: a\x7f"
             "b\r\n\r\n",
       ""},
      {"bare LF ending the request line", "GET / HTTP/1.1\nHost: h\r\n\r\n", ""},
      {"control byte in the method", "G\x01T / HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"control byte in the target", "GET /a\x01z HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"bare CR in the target", "GET /a\rz HTTP/1.1\r\nHost: h\r\n\r\n", ""},
  });
  // The other side of the limit: tab and bytes above 0x7F are allowed in values, and a name may
  // hold all fifteen punctuation marks of a token besides digits and letters.
  expect_passed<request_machine>({
      {"tab and high bytes in a value", get + "X: a\tb\xe4\xb8\xad\r\n\r\n", get + "X: a\tb\xe4\xb8\xad\r\n\r\n", ""},
      {"every token byte in a name", get + "!#$%&'*+-.^_`|~09azAZ: 1\r\n\r\n", get + "!#$%&'*+-.^_`|~09azAZ: 1\r\n\r\n",
       ""},
  });
}

TEST(walle_framing, malformed_chunk_lines_and_data_ends_are_refused) {
  const std::string head = kPost + "Transfer-Encoding: chunked\r\n\r\n";
  // The head has gone on before the body is read, so it is the least that each row expects. A
  // chunk waits for its closing CRLF: with "ABCDE0" not even the size line is sent. After a good
  // "3\r\nabc\r\n" the line "zz" stops the machine, and the good chunk has gone. The last chunk
  // waits for its trailer in the same way, so a bad trailer line holds back the "0" as well.
  expect_refused<request_machine>({
      {"junk after the size", head + "2 erfrferferf\r\nab\r\n0\r\n\r\n", head},
      {"blank after the size", head + "a \r\n0123456789\r\n0\r\n\r\n", head},
      {"0x prefix", head + "0x5\r\nhello\r\n0\r\n\r\n", head},
      {"blank before the size", head + " 5\r\nhello\r\n0\r\n\r\n", head},
      {"no digits", head + ";a=b\r\nhello\r\n0\r\n\r\n", head},
      {"extension without a name", head + "5;\r\nhello\r\n0\r\n\r\n", head},
      {"extension value missing", head + "5;a=\r\nhello\r\n0\r\n\r\n", head},
      {"open quoted value", head + "5;a=\"b\r\nhello\r\n0\r\n\r\n", head},
      {"data not ended by CRLF", head + "5\r\nABCDE0\r\n\r\n", head},
      {"data ended by LF", head + "5\r\nABCDE\n0\r\n\r\n", head},
      {"data too long", head + "3\r\nabcd\r\n0\r\n\r\n", head},
      {"size beyond the largest", head + "80000000\r\nabc\r\n", head},
      {"bad chunk after a good one", head + "3\r\nabc\r\nzz\r\n", head + "3\r\nabc\r\n"},
      {"trailer line without a colon", head + "0\r\nno colon\r\n\r\n", head},
      {"folded trailer line", head + "0\r\nX: a\r\n b\r\n\r\n", head},
      {"bare LF in a size line", head + "5\nhello\r\n0\r\n\r\n", head},
  });
  // Blanks are allowed around the marks of an extension, while "a " with nothing after the blank
  // is refused above. Within quotes neither the semicolon nor the escaped quote ends the value.
  // "00A" is 10, matching the ten digits of data, and "0000" is a last chunk like "0". Size lines
  // go on as written.
  expect_passed<request_machine>({
      {"extensions", head + "5;name=value;flag\r\nhello\r\n0;last\r\n\r\n",
       head + "5;name=value;flag\r\nhello\r\n0;last\r\n\r\n", "hello"},
      {"quoted extension", head + "5;a=\"b c;\\\"d\"\r\nhello\r\n0\r\n\r\n",
       head + "5;a=\"b c;\\\"d\"\r\nhello\r\n0\r\n\r\n", "hello"},
      {"blanks around extension marks", head + "5 ; a = b\r\nhello\r\n0\r\n\r\n",
       head + "5 ; a = b\r\nhello\r\n0\r\n\r\n", "hello"},
      {"trailers", head + "5\r\nhello\r\n0\r\nX-T: 1\r\nY: z\r\n\r\n",
       head + "5\r\nhello\r\n0\r\nX-T: 1\r\nY: z\r\n\r\n", "hello"},
      {"leading zeros and capitals", head + "00A\r\n0123456789\r\n0000\r\n\r\n",
       head + "00A\r\n0123456789\r\n0000\r\n\r\n", "0123456789"},
  });
}

TEST(walle_framing, trailer_fields_that_frame_route_or_hop_are_dropped_wherever_the_reads_cut) {
  const std::string head = kPost + "Connection: X-Hop\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Seven fields, of which X-A and X-B stay. They stand between and after the dropped ones, so a
  // drop that takes too much or too little shows. X-Hop goes only because the Connection field of
  // the head names it.
  const std::string trailer = "Content-Length: 5\r\nX-A: 1\r\nhost: evil\r\nX-Hop: 2\r\nConnection: close\r\n"
                              "Transfer-Encoding: chunked\r\nX-B: 3\r\n\r\n";
  // When all trailer fields are dropped, the empty line after the last chunk must still go on, or
  // the message would never end for the receiver.
  expect_passed<request_machine>({
      {"request", head + "5\r\nhello\r\n0\r\n" + trailer, head + "5\r\nhello\r\n0\r\nX-A: 1\r\nX-B: 3\r\n\r\n",
       "hello"},
      {"only dropped fields", head + "0\r\nHost: h\r\nContent-Length: 0\r\n\r\n", head + "0\r\n\r\n", ""},
  });
  // The Connection value is in small letters here while the trailer says "X-Hop", so the names
  // have to be matched in any case.
  const std::string reply = "HTTP/1.1 200 OK\r\nconnection: x-hop\r\nTransfer-Encoding: chunked\r\n\r\n";
  expect_passed<response_machine>({
      {"reply", reply + "5\r\nhello\r\n0\r\n" + trailer, reply + "5\r\nhello\r\n0\r\nX-A: 1\r\nX-B: 3\r\n\r\n",
       "hello"},
  });
}

TEST(walle_framing, target_with_a_blank_and_other_malformed_request_lines_are_refused) {
  // Exactly one blank separates the three parts, and the version is compared with its case. A
  // target must be a path or an http URL; the asterisk of OPTIONS is covered with the Host rows.
  expect_refused<request_machine>({
      {"blank inside the target", "GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"two blanks before the target", "GET  /a HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"blank after the version", "GET /a HTTP/1.1 \r\nHost: h\r\n\r\n", ""},
      {"version in small letters", "GET /a http/1.1\r\nHost: h\r\n\r\n", ""},
      {"version 2", "GET /a HTTP/2.0\r\nHost: h\r\n\r\n", ""},
      {"no version", "GET /a\r\nHost: h\r\n\r\n", ""},
      {"target neither a path nor a URL", "GET a HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"URL of another scheme", "GET ftp://h/a HTTP/1.1\r\nHost: h\r\n\r\n", ""},
  });
}

TEST(walle_framing, absolute_target_goes_on_with_its_own_path_and_query) {
  // The path starts right after the authority; without one the URL goes on
  // as it came (an origin accepts the absolute form, RFC 9112 3.2.2).
  expect_passed<request_machine>({
      {"no path", "GET http://h HTTP/1.1\r\nHost: h\r\n\r\n", "GET http://h HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"a query without a path", "GET http://h:81?a=/b HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET http://h:81?a=/b HTTP/1.1\r\nHost: h:81\r\n\r\n", ""},
      {"a slash in the query", "GET http://h/p?a=/b HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET /p?a=/b HTTP/1.1\r\nHost: h\r\n\r\n", ""},
  });
}

TEST(walle_framing, leading_empty_lines_are_skipped_and_other_leading_bytes_refused) {
  const std::string get = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
  // The empty lines are taken out, not passed on: the strict reader accepts none before the start
  // line.
  expect_passed<request_machine>({
      {"one empty line", "\r\n" + get, get, ""},
      {"two empty lines", "\r\n\r\n" + get, get, ""},
  });
  // Only a full CRLF counts as an empty line; a lone LF or a line with a blank in it is a faulty
  // request line.
  expect_refused<request_machine>({
      {"a bare LF first", "\n" + get, ""},
      {"a blank line first", " \r\n" + get, ""},
  });
}

TEST(walle_framing, empty_lines_before_a_status_line_are_passed_over_wherever_the_reads_cut) {
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc";
  // Sixteen empty lines are the most that pass, so the rows test sixteen and seventeen. At two
  // bytes each, the splits also fall between a CR and its LF.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "\r\n";
  expect_passed<response_machine>({
      {"one after an interim reply", interim + "\r\n" + reply, interim + reply, "abc"},
      {"one first", "\r\n" + reply, reply, "abc"},
      {"sixteen", sixteen + reply, reply, "abc"},
  });
  // The second row expects the interim reply to have gone on, since it was complete before the
  // bare LF came. With seventeen empty lines nothing was complete yet.
  expect_refused<response_machine>({
      {"seventeen", sixteen + "\r\n" + reply, ""},
      {"a bare LF after an interim reply", interim + "\n" + reply, interim},
  });
  expect_refused<request_machine>({
      {"seventeen before a request", sixteen + "\r\nGET /a HTTP/1.1\r\nHost: h\r\n\r\n", ""},
  });
}

TEST(walle_framing, request_without_a_valid_host_is_refused) {
  // Two Host lines are refused even when equal, unlike repeated lengths. Ports run from 1 to
  // 65535, so 0 and 65536 fail on either side. An HTTP/1.1 request needs the Host field even if
  // its URL names the host, and a path form needs one in HTTP/1.0 too.
  expect_refused<request_machine>({
      {"no Host, path form", "GET /a HTTP/1.1\r\nAccept: */*\r\n\r\n", ""},
      {"no Host, HTTP/1.0 path form", "GET /a HTTP/1.0\r\n\r\n", ""},
      {"no Host, HTTP/1.1 absolute form", "GET http://h/a HTTP/1.1\r\n\r\n", ""},
      {"empty Host, path form", "GET /a HTTP/1.1\r\nHost:\r\n\r\n", ""},
      {"two Host lines", "GET /a HTTP/1.1\r\nHost: h\r\nHost: h\r\n\r\n", ""},
      {"port not a number", "GET /a HTTP/1.1\r\nHost: h:x\r\n\r\n", ""},
      {"port out of range", "GET /a HTTP/1.1\r\nHost: h:65536\r\n\r\n", ""},
      {"port 0", "GET /a HTTP/1.1\r\nHost: h:0\r\n\r\n", ""},
      {"user in the host", "GET /a HTTP/1.1\r\nHost: u@h\r\n\r\n", ""},
      {"blank in the host", "GET /a HTTP/1.1\r\nHost: a b\r\n\r\n", ""},
      {"user in the URL", "GET http://u:p@h/a HTTP/1.1\r\nHost: h\r\n\r\n", ""},
      {"URL without a host", "GET http:///a HTTP/1.1\r\nHost: h\r\n\r\n", ""},
  });
  // The host of the URL wins over the field, and the new value takes the place of the old: Host
  // stays after Accept. Only the HTTP/1.0 row has no Host line to replace, so one is added, port
  // included. Without a URL the value is left as sent, even with an empty port.
  expect_passed<request_machine>({
      {"HTTP/1.0 proxy form keeps its host", "GET http://h:8080/x HTTP/1.0\r\n\r\n",
       "GET /x HTTP/1.0\r\nHost: h:8080\r\n\r\n", ""},
      {"URL host over Host", "GET http://a.example/x HTTP/1.1\r\nAccept: */*\r\nHost: b.example\r\n\r\n",
       "GET /x HTTP/1.1\r\nAccept: */*\r\nHost: a.example\r\n\r\n", ""},
      {"URL host over an empty Host", "GET http://a.example/x HTTP/1.1\r\nHost:\r\n\r\n",
       "GET /x HTTP/1.1\r\nHost: a.example\r\n\r\n", ""},
      {"IPv6 literal with a port", "GET /x HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n",
       "GET /x HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", ""},
      {"empty port", "GET /x HTTP/1.1\r\nHost: h:\r\n\r\n", "GET /x HTTP/1.1\r\nHost: h:\r\n\r\n", ""},
      {"asterisk form", "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", ""},
  });
}

// Only the status line: rows add fields and the empty line, and a row without a length or a coding
// would run to the close.
const std::string kOk = "HTTP/1.1 200 OK\r\n";

TEST(walle_framing, reply_framing_conflicts_are_refused) {
  // "+20" has three characters, so counting them is not enough: each must be a digit. The indented
  // line comes right after the status line, where there is no field value to continue, so it is
  // refused although folds later in a reply are accepted.
  expect_refused<response_machine>({
      {"length with chunked", kOk + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ""},
      {"two different lengths", kOk + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", ""},
      {"a sign", kOk + "Content-Length: +3\r\n\r\nabc", ""},
      {"an empty length", kOk + "Content-Length:\r\n\r\nabc", ""},
      {"chunked twice", kOk + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ""},
      {"coding in HTTP/1.0", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ""},
      {"status of four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"status of two digits", "HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"status with a sign", "HTTP/1.1 +20 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"not an HTTP version", "ICY 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"control byte in the reason", "HTTP/1.1 200 O\x01K\r\nContent-Length: 0\r\n\r\n", ""},
      {"bare LF inside a value", kOk + "X: y\nContent-Length: 2\r\n\r\nab", ""},
      {"bare CR inside a value", kOk + "X: 1\rContent-Length: 2\r\n\r\nab", ""},
      {"control byte in a name", kOk + "X\x02Y: 1\r\nContent-Length: 0\r\n\r\n", ""},
      {"indented first line", kOk + " X: 1\r\nContent-Length: 0\r\n\r\n", ""},
  });
  const std::string chunks = "5\r\nhello\r\n0\r\n\r\n";
  // Here replies differ from requests: a last coding other than chunked is no fault, because the
  // close can end the body. With "chunked, gzip" nothing is de-chunked, so the kept body still
  // holds the size line "5\r\n". The 103 goes on ahead of the final reply, and only the body of
  // the 200 is compared.
  expect_passed<response_machine>({
      {"a list ending in chunked", kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks,
       kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks, "hello"},
      {"a coding not ending in chunked runs to the close", kOk + "Transfer-Encoding: gzip\r\n\r\nzipped",
       kOk + "Transfer-Encoding: gzip\r\n\r\nzipped", "zipped"},
      {"chunked then gzip runs to the close", kOk + "Transfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello",
       kOk + "Transfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello", "5\r\nhello"},
      {"equal lengths", kOk + "Content-Length: 2, 2\r\n\r\nok", kOk + "Content-Length: 2, 2\r\n\r\nok", "ok"},
      {"103 then 200",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" + kOk +
           "Content-Length: 16\r\n\r\n0123456789abcdef",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" + kOk +
           "Content-Length: 16\r\n\r\n0123456789abcdef",
       "0123456789abcdef"},
  });
  const std::string head = kOk + "Transfer-Encoding: chunked\r\n\r\n";
  // As with requests, the head is already on its way when a chunk turns out faulty, so these rows
  // expect the head alone.
  expect_refused<response_machine>({
      {"junk after the size", head + "2 erfrferferf\r\nab\r\n0\r\n\r\n", head},
      {"0x prefix", head + "0x5\r\nhello\r\n0\r\n\r\n", head},
      {"data not ended by CRLF", head + "5\r\nABCDE0\r\n\r\n", head},
  });
}

TEST(walle_framing, reply_fold_becomes_blanks_and_a_blank_before_the_colon_goes) {
  // A fold becomes blanks and a blank before a colon goes, in what reaches
  // the client and in the record.
  for (const run_options& o : cuttings(80)) {
    SCOPED_TRACE(trace_of(o));
    const resp_outcome fold = run_response(kOk + "X: a\r\n\tb\r\nContent-Length: 2\r\n\r\nok", o);
    EXPECT_EQ(fold.error.value(), 0);
    // CR and LF each turn into one blank and the tab stays, so "a\r\n\tb" becomes "a  \tb" and the
    // value keeps its length.
    EXPECT_EQ(fold.forwarded, kOk + "X: a  \tb\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(fold.resp->headers, (http::header_list{{"X", "a  \tb"}, {"Content-Length", "2"}}));
    // The same form is refused in a request. Content-Length has a blank and a tab before its colon
    // and must still be recognized, since it frames the two bytes of body.
    const resp_outcome blank = run_response(kOk + "Server : s\r\nContent-Length \t: 2\r\n\r\nok", o);
    EXPECT_EQ(blank.error.value(), 0);
    EXPECT_EQ(blank.forwarded, kOk + "Server: s\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(blank.resp->headers, (http::header_list{{"Server", "s"}, {"Content-Length", "2"}}));
  }
}

}  // namespace
