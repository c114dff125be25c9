// The request and response records, the URL helpers, the captured-body
// buffer and the error category.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/lexical_cast.hpp>
#include <string>
#include <vector>

#include "common/md5.h"
#include "http/fix_buf.h"
#include "http/http_error.h"
#include "http/proxy_settings.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url_utls.h"
#include "tests/http/walle_test_kit.h"

namespace {

// Builds a record as if it had just been parsed. The version is fixed, and the keys and lengths
// are left for the tests to work out.
http::request make_request(const std::string& method, const std::string& uri, http::header_list headers) {
  http::request requ;
  requ.method = method;
  requ.uri = uri;
  requ.version = "HTTP/1.1";
  requ.headers = std::move(headers);
  return requ;
}

// Digest as text, the form in which the record's keys are compared.
std::string md5_of(const std::string& text) { return orvia::md5(text).to_string(); }

TEST(url_utls, recognise_and_cut_absolute_targets) {
  struct row {
    const char* text;
    bool http_url;
    bool slashes;
    const char* path;  // url_path
    bool converts;     // absolute_uri_to_path
  };
  const row rows[] = {
      {"http://example.com/a?b=1", true, true, "/a?b=1", true},
      {"HTTP://example.com/x", true, true, "/x", true},
      {"https://h/p/q", true, true, "/p/q", true},
      {"http://example.com", true, true, "", false},
      {"http://example.com?a=/b", true, true, "/b", false},
      {"http://example.com/p?a=/b", true, true, "/p?a=/b", true},
      {"ftp://example.com/a", false, true, "/a", false},
      {"example.com:8080/a", false, false, "", false},
      {"/a/b/c", false, false, "/c", false},
      {"", false, false, "", false},
      {"http:/x/y", true, false, "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(http::is_http_url(r.text), r.http_url);
    EXPECT_EQ(http::has_authority_slashes(r.text), r.slashes);
    EXPECT_EQ(http::url_path(r.text), r.path);
    std::string out = "untouched";
    EXPECT_EQ(http::absolute_uri_to_path(r.text, out), r.converts);
    // The output is compared only for targets that convert. For the others the table promises
    // nothing about it.
    if (r.converts) {
      EXPECT_EQ(out, r.path);
    }
  }
  EXPECT_EQ(http::lower_text("HoSt:80"), "host:80");
}

TEST(request_record, write_head_table) {
  struct row {
    const char* uri;
    http::header_list headers;
    const char* head;
  };
  // An http target with a path is cut down to that path; one without a path, or with another
  // scheme, goes out as it came. Proxy-Connection is renamed to Connection in its place and is not
  // merged, so a request with both sends two Connection lines. An incoming Via line stays.
  const std::vector<row> rows = {
      {"http://example.com/a?b=1",
       {{"Host", "example.com"}, {"Proxy-Connection", "keep-alive"}, {"Accept", "*/*"}},
       "GET /a?b=1 HTTP/1.1\r\nHost: example.com\r\nConnection: keep-alive\r\nAccept: */*\r\n\r\n"},
      {"/a/b", {{"Host", "h"}}, "GET /a/b HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"/via", {{"Via", "1.0 cache-a"}, {"Host", "h"}}, "GET /via HTTP/1.1\r\nVia: 1.0 cache-a\r\nHost: h\r\n\r\n"},
      {"http://example.com", {{"Host", "example.com"}}, "GET http://example.com HTTP/1.1\r\nHost: example.com\r\n\r\n"},
      {"HTTP://h/x",
       {{"Connection", "close"}, {"PROXY-CONNECTION", "close"}},
       "GET /x HTTP/1.1\r\nConnection: close\r\nConnection: close\r\n\r\n"},
      {"ftp://h/x", {}, "GET ftp://h/x HTTP/1.1\r\n\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.uri);
    // The table leaves out what with_via adds, so the rows show just the part that depends on the
    // target and the headers.
    EXPECT_EQ(make_request("GET", r.uri, r.headers).write_head(), http_test::with_via(r.head));
  }
}

TEST(request_record, host_comes_from_an_absolute_target) {
  struct row {
    const char* uri;
    http::header_list headers;
    http::header_list after;
  };
  // The target wins over the header. An existing Host keeps its place and its spelling ("host"
  // stays lower case) and takes the new value; a missing one is put first. A target that is only a
  // path changes nothing and adds no Host.
  const std::vector<row> rows = {
      {"http://a.example:81/x",
       {{"Accept", "*/*"}, {"Host", "b.example"}},
       {{"Accept", "*/*"}, {"Host", "a.example:81"}}},
      {"http://a.example/x", {{"Accept", "*/*"}}, {{"Host", "a.example"}, {"Accept", "*/*"}}},
      {"http://a.example?q", {{"host", ""}}, {{"host", "a.example"}}},
      {"/x", {{"Host", "b.example"}}, {{"Host", "b.example"}}},
      {"/x", {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.uri);
    http::request requ = make_request("GET", r.uri, r.headers);
    requ.host_from_target();
    EXPECT_EQ(requ.headers, r.after);
  }
}

TEST(request_record, digest_table) {
  struct row {
    http::header_list headers;
    std::string shared_text;
    std::string user_text;
  };
  // The shared text is method, target and Host value run together: "GET" + "/a" + "h.com". The
  // user text adds the Cookie value, and with two Cookie lines just the first, "a=1", counts. A
  // missing header adds nothing.
  const std::vector<row> rows = {
      {{}, "GET/a", "GET/a"},
      {{{"HOST", "h.com"}}, "GET/ah.com", "GET/ah.com"},
      {{{"Host", "h.com"}, {"Cookie", "a=1"}, {"cookie", "b=2"}}, "GET/ah.com", "GET/ah.coma=1"},
      {{{"Cookie", "a=1"}}, "GET/a", "GET/aa=1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.user_text);
    http::request requ = make_request("GET", "/a", r.headers);
    // Has to run before the keys are read: one call fills both, from the method, target and
    // headers as they are at that moment.
    requ.make_keys();
    EXPECT_EQ(requ.shared_md5, md5_of(r.shared_text));
    EXPECT_EQ(requ.md5, md5_of(r.user_text));
  }
}

TEST(request_record, header_lookup_ignores_case_and_takes_the_first) {
  // "Host" and "HOST" are the same name to the lookup, so the earlier line answers.
  http::request requ = make_request("GET", "/", {{"Host", "a"}, {"HOST", "b"}, {"Empty", ""}});
  EXPECT_EQ(requ.get_header("host"), "a");
  EXPECT_EQ(requ.get_header("empty"), "");
  // An empty value and a missing header look the same through get_header. Code that must tell them
  // apart has to go through the header list.
  EXPECT_EQ(requ.get_header("missing"), "");
}

TEST(request_record, content_length_table) {
  struct row {
    const char* value;  // nullptr: no header
    int length;         // -100: throws
  };
  // 2147483647 is the largest int and the next number throws instead of wrapping. Signs are
  // refused, even "+5". Repeated values pass when they agree ("7, 7" is 7) and throw when they
  // differ or when one is empty ("7,").
  const row rows[] = {{nullptr, 0},   {"0", 0},      {"100", 100}, {"2147483647", 2147483647},
                      {"abc", -100},  {"-5", -100},  {"+5", -100}, {"2147483648", -100},
                      {"12 ", 12},    {"1 2", -100}, {"", -100},   {"7, 7", 7},
                      {"7, 8", -100}, {"7,", -100},  {"0007", 7},  {"0x7", -100}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "(none)");
    http::request requ = make_request("POST", "/", {});
    // A header with an empty value is still added, because it differs from no header at all: the
    // first throws, the second means length 0.
    if (r.value) requ.headers.emplace_back("Content-Length", r.value);
    if (r.length == -100) {
      EXPECT_THROW(requ.content_length(), boost::bad_lexical_cast);
    } else {
      EXPECT_EQ(requ.content_length(), r.length);
    }
  }
}

TEST(response_record, content_length_by_status) {
  struct row {
    int status;
    const char* value;  // nullptr: no header
    int length;
  };
  // Statuses 1xx, 204 and 304 give 0 whatever the header says, even "120" with 304. For the rest a
  // missing header gives -1, a length not known, where a request would give 0.
  const row rows[] = {{200, "15", 15},  {200, nullptr, -1}, {400, "15", 15},    {404, nullptr, -1},
                      {100, "10", 0},   {101, nullptr, 0},  {199, "5", 0},      {204, nullptr, 0},
                      {204, "10", 0},   {304, "120", 0},    {302, "120", 120},  {301, nullptr, -1},
                      {500, "0", 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.status);
    http::response resp;
    resp.status = r.status;
    if (r.value) resp.headers.emplace_back("content-length", r.value);
    EXPECT_EQ(resp.content_length(), r.length);
  }
}

TEST(response_record, content_length_is_computed_once) {
  http::response resp;
  resp.status = 200;
  resp.headers.emplace_back("Content-Length", "7");
  EXPECT_EQ(resp.content_length(), 7);
  // With the headers gone the length can only come from the value kept by the first call. So the
  // headers, and for a reply the status too, must be complete before anyone asks for the length.
  resp.headers.clear();
  EXPECT_EQ(resp.content_length(), 7);
  http::request requ;
  requ.headers.emplace_back("Content-Length", "9");
  EXPECT_EQ(requ.content_length(), 9);
  requ.headers.clear();
  EXPECT_EQ(requ.content_length(), 9);
}

TEST(response_record, negative_content_length_is_a_parse_error) {
  http::response resp;
  resp.status = 200;
  resp.headers.emplace_back("Content-Length", "-1");
  // -1 is also the answer for a reply without a length, so a header saying "-1" must throw and not
  // pass for that case.
  EXPECT_THROW(resp.content_length(), boost::bad_lexical_cast);
}

TEST(response_record, chunked_when_the_last_coding_is_chunked) {
  // Only the last coding counts, in any case and with empty list items skipped, as " , CHUNKED "
  // shows. A parameter on chunked, or chunked named twice, makes the answer false.
  const std::pair<const char*, bool> rows[] = {
      {"chunked", true}, {"Chunked", true},      {"gzip, chunked", true},     {"chunked, gzip", false},
      {"", false},       {"chunked;a=b", false}, {"chunked, chunked", false}, {" , CHUNKED ", true}};
  for (const auto& r : rows) {
    http::response resp;
    resp.headers.emplace_back("transfer-encoding", r.first);
    EXPECT_EQ(resp.is_chunked(), r.second) << r.first;
  }
}

TEST(headers, final_transfer_coding_reads_every_line_as_one_list) {
  struct row {
    http::header_list headers;
    http::transfer_coding coding;
  };
  // Lines are joined in order, so gzip then chunked is chunked and the reverse is not. Chunked
  // twice, an empty list and a space inside a name are faulty, a result kept apart from
  // not_chunked. A parameter on gzip is accepted.
  const std::vector<row> rows = {
      {{}, http::transfer_coding::absent},
      {{{"Transfer-Encoding", "gzip"}, {"transfer-encoding", "chunked"}}, http::transfer_coding::chunked},
      {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}}, http::transfer_coding::not_chunked},
      {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, http::transfer_coding::faulty},
      {{{"Transfer-Encoding", ""}}, http::transfer_coding::faulty},
      {{{"Transfer-Encoding", "g zip, chunked"}}, http::transfer_coding::faulty},
      {{{"Transfer-Encoding", "gzip;q=1 , chunked"}}, http::transfer_coding::chunked},
  };
  for (const row& r : rows) EXPECT_EQ(http::final_transfer_coding(r.headers), r.coding);
}

TEST(url_utls, authorities_split_into_host_and_port) {
  struct row {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // Brackets are taken off an IPv6 host. An empty port, as in "h:", keeps the caller's value.
  // "h:000080" is refused although its digits amount to 80.
  const row rows[] = {{"h", true, "h", 80},          {"h:8080", true, "h", 8080}, {"h:", true, "h", 80},
                      {"[::1]:81", true, "::1", 81}, {"[::1]", true, "::1", 80},  {"1.2.3.4:1", true, "1.2.3.4", 1},
                      {"", false, "", 80},           {":80", false, "", 80},      {"h:0", false, "", 80},
                      {"h:65536", false, "", 80},    {"h:8x", false, "", 80},     {"u@h", false, "", 80},
                      {"a b", false, "", 80},        {"[::1", false, "", 80},     {"[]:80", false, "", 80},
                      {"h:1:2", false, "", 80},      {"[::1]x", false, "", 80},   {"h:000080", false, "", 80}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string host;
    // The port goes in holding the default. Refused rows expect it back unchanged, with the host
    // still empty.
    int port = 80;
    EXPECT_EQ(http::split_authority(r.text, host, port), r.ok);
    EXPECT_EQ(host, r.host);
    EXPECT_EQ(port, r.port);
  }
  // The authority ends at the first "/" or "?" after the slashes, or at the end of the text.
  // Targets that are not http URLs give an empty string.
  EXPECT_EQ(http::url_authority("http://h:1/a?b"), "h:1");
  EXPECT_EQ(http::url_authority("HTTP://h?x"), "h");
  EXPECT_EQ(http::url_authority("http://h"), "h");
  EXPECT_EQ(http::url_authority("/a"), "");
  EXPECT_EQ(http::url_authority("ftp://h/a"), "");
}

TEST(fix_buf, put_refuses_what_does_not_fit_whole) {
  auto buf = std::make_unique<http::fix_buf_t>();
  EXPECT_EQ(buf->size(), 0u);
  // An empty buffer already reads as an empty C string.
  EXPECT_EQ(buf->data()[0], 0);
  const std::string big(30000, 'a');
  ASSERT_TRUE(buf->put(big.begin(), big.end()));
  const std::string more(8196, 'b');
  // 30000 + 8196 is 38196, more than the buffer holds. The block is refused whole instead of being
  // cut, and the size stays at 30000.
  EXPECT_FALSE(buf->put(more.begin(), more.end()));
  EXPECT_EQ(buf->size(), 30000u);
  const std::string fits(2000, 'c');
  EXPECT_TRUE(buf->put(fits.begin(), fits.end()));
  EXPECT_EQ(buf->size(), 32000u);
  // The last byte of the first block and the first byte of the third: the refused block left no
  // trace between them.
  EXPECT_EQ(buf->data()[29999], 'a');
  EXPECT_EQ(buf->data()[30000], 'c');
  // The capacity is 32768, of which 32000 are used.
  EXPECT_EQ(buf->free_space(), 768u);
}

TEST(http_error, messages_by_value) {
  const std::pair<int, const char*> rows[] = {{1, "empty data"},    {2, "timeout"},         {0, "unknow error"},
                                              {3, "unknow error"},  {4, "parse error"},     {5, "head too long"},
                                              {99, "unknow error"}};
  for (const auto& r : rows) EXPECT_EQ(http::http_category().message(r.first), r.second) << r.first;
  EXPECT_STREQ(http::http_category().name(), "http error");
  // An error code tests true when its value is not 0, so parse_failed must not be given the value
  // 0.
  EXPECT_TRUE(http::make_http_error(http::parse_failed));
}

TEST(proxy_settings, positive_whole_numbers_only_table) {
  // Every row expecting 7 shows the fallback: zero, a negative number, stray characters or spaces,
  // an empty value, and a number too large for the type.
  const std::pair<const char*, long long> rows[] = {
      {"12", 12}, {"1", 1}, {"0", 7}, {"-3", 7}, {"x", 7}, {"12x", 7}, {" 12", 7}, {"", 7}, {"99999999999999999999", 7},
  };
  for (const auto& row : rows) {
    ::setenv("VELMORA_SETTING_PROXY_MAX_CONNECTIONS", row.first, 1);
    EXPECT_EQ(http::positive_setting("proxy_max_connections", 7), row.second) << row.first;
  }
  ::unsetenv("VELMORA_SETTING_PROXY_MAX_CONNECTIONS");
  // With the variable unset the answer is 256 and not the 7 passed in, so the fallback is used for
  // a bad value and not merely because the environment is silent.
  EXPECT_EQ(http::positive_setting("proxy_max_connections", 7), 256);
}

}  // namespace
