// The libcurl accessor against the local test server: statuses and trace
// texts, progress counters, limits, cookies and the mended faults.
#include "cloud/curl_accessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <sstream>

#include "common/orvia_err.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/cloud/tls_test_server.h"
#include "tests/support/own_log.h"

namespace {

using test_support::http_reply;
using test_support::http_test_server;

// A port nothing listens on: bound once, then closed.
int closed_port() {
  http_test_server probe;
  return probe.port();
}

// A 200 "late" whose head comes after `pause_ms`.
http_reply late_reply(int pause_ms) {
  http_reply reply = http_reply::text(200, "late");
  // Slow delivery with a pause longer than the caller's limit makes the client give up first: the
  // callers here pass 3000 ms and allow the transfer one second.
  reply.how = http_reply::delivery::slow;
  reply.pause_ms = pause_ms;
  return reply;
}

// A 302 reply that sends the client to `location`.
http_reply redirect_to(const std::string& location) {
  http_reply reply = http_reply::text(302, "");
  reply.headers = {{"Location", location}};
  return reply;
}

// One GET and what it must report. `code` holds the HTTP status when the server answered with a
// failure and the libcurl code when the transfer itself broke, so 404 and 28 share a field;
// success is 0, not 200.
struct get_case {
  const char* name;
  http_reply reply;
  bool ok;
  int code;
  const char* trace_end;
  const char* body;
};

TEST(curl_accessor, get_reports_status_body_and_trace) {
  const http_reply slow = late_reply(3000);
  const get_case cases[] = {
      {"ok", http_reply::text(200, "hello"), true, 0, "", "hello"},
      {"not found", http_reply::text(404, "no such page"), false, 404, "net code : 404", "no such page"},
      {"server error", http_reply::text(500, "boom"), false, 500, "net code : 500", "boom"},
      {"time-out", slow, false, CURLE_OPERATION_TIMEDOUT, "curl code : 28", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_test_server server;
    server.route("/page", c.reply);
    orvia::curl_accessor acs;
    std::ostringstream out;
    const std::string url = server.url("/page");
    // The last argument is the time limit in seconds. One second is enough for the three immediate
    // replies and ends the one whose head is held back for three.
    const orvia::acs_result result = acs.get(url.c_str(), out, nullptr, 1);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.code, c.code);
    // The trace text follows the URL with no separator: a 404 for /page ends in "/pagenet code :
    // 404". The page of a failed status is still written to `out`, which the last check relies on.
    EXPECT_EQ(result.message(), "url:" + url + c.trace_end);
    EXPECT_EQ(out.str(), c.body);
  }
}

TEST(curl_accessor, get_to_a_closed_port_reports_the_connection_error) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
  orvia::curl_accessor acs;
  std::ostringstream out;
  const auto result = acs.get(url.c_str(), out, nullptr, 5);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(result.message(), "url:" + url + "curl code : 7");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(acs.get_cookies(), "");
}

// One failing GET and the parts of its failure record. `code` is again either the HTTP status or
// the libcurl code. `reason_start` is just the beginning of the text, because libcurl's own
// wording goes on with port numbers and times that change from run to run.
struct failure_case {
  const char* what;
  std::string url;  // with a query, which the address leaves out
  orvia::transfer_failure::kind_t kind;
  int code;
  std::string reason_start;
};

TEST(curl_accessor, failure_names_the_address_without_its_query_and_why) {
  http_test_server server;
  server.route("/slow", late_reply(3000));
  server.route("/missing", http_reply::text(404, "no such page"));
  cloud_test::tls_test_server untrusted;
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  const failure_case cases[] = {
      {"refused", closed + "/live.html?version=1", orvia::transfer_failure::refused, CURLE_COULDNT_CONNECT,
       "connection refused (curl 7: Failed to connect to 127.0.0.1 port "},
      {"timed out", server.url("/slow?version=1"), orvia::transfer_failure::timed_out, CURLE_OPERATION_TIMEDOUT,
       "timed out (curl 28: "},
      {"HTTP status", server.url("/missing?password=secret"), orvia::transfer_failure::http_status, 404,
       "HTTP status 404"},
      {"untrusted TLS peer", untrusted.url("/live.html?version=1"), orvia::transfer_failure::tls,
       CURLE_PEER_FAILED_VERIFICATION, "TLS failed (curl 60: SSL certificate problem: "},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    orvia::curl_accessor acs;
    std::ostringstream out;
    const orvia::acs_result result = acs.get(c.url.c_str(), out, nullptr, 1);
    EXPECT_FALSE(result.ok);
    // The expected address is what stands before the first question mark; each row has one. For
    // ".../missing?password=secret" that is ".../missing", so a value passed in the query cannot
    // show up in the failure text through the address.
    EXPECT_EQ(result.failure.address, c.url.substr(0, c.url.find('?')));
    EXPECT_EQ(result.failure.kind, c.kind);
    EXPECT_EQ(result.failure.code, c.code);
    EXPECT_EQ(result.failure.reason().rfind(c.reason_start, 0), 0u) << result.failure.reason();
    EXPECT_EQ(result.failure.describe(), result.failure.address + ": " + result.failure.reason());
  }
  // A transfer that worked carries no failure.
  server.route("/ok", http_reply::text(200, "fine"));
  orvia::curl_accessor acs;
  std::ostringstream out;
  EXPECT_EQ(acs.get(server.url("/ok").c_str(), out, nullptr, 5).failure.kind, orvia::transfer_failure::none);
}

// The system's error number matters where libcurl's code is too coarse: CURLE_COULDNT_CONNECT
// alone stands for a refusal, a time-out or a missing route, and with 0 it gives `other`. The
// remaining rows pass 0 and must be settled by the libcurl code alone.
TEST(transfer_failure, curl_codes_and_the_systems_error_number_tell_the_kind) {
  const struct {
    int code;
    int os_errno;
    orvia::transfer_failure::kind_t kind;
  } cases[] = {
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, orvia::transfer_failure::refused},
      {CURLE_COULDNT_CONNECT, ETIMEDOUT, orvia::transfer_failure::timed_out},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, orvia::transfer_failure::unreachable},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, orvia::transfer_failure::unreachable},
      {CURLE_COULDNT_CONNECT, 0, orvia::transfer_failure::other},
      {CURLE_OPERATION_TIMEDOUT, 0, orvia::transfer_failure::timed_out},
      {CURLE_COULDNT_RESOLVE_HOST, 0, orvia::transfer_failure::name_not_found},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, orvia::transfer_failure::name_not_found},
      {CURLE_SSL_CONNECT_ERROR, 0, orvia::transfer_failure::tls},
      {CURLE_PEER_FAILED_VERIFICATION, 0, orvia::transfer_failure::tls},
      {CURLE_SSL_CACERT_BADFILE, 0, orvia::transfer_failure::tls},
      {CURLE_ABORTED_BY_CALLBACK, 0, orvia::transfer_failure::stopped},
      {CURLE_RECV_ERROR, 0, orvia::transfer_failure::other},
      {CURLE_OK, 0, orvia::transfer_failure::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orvia::transfer_failure::kind_of_curl_code(c.code, c.os_errno), c.kind) << c.code << " " << c.os_errno;
  orvia::transfer_failure name;
  name.address = "http://svc.example/svc.php";
  name.kind = orvia::transfer_failure::name_not_found;
  name.code = CURLE_COULDNT_RESOLVE_HOST;
  name.detail = "Could not resolve host: svc.example";
  EXPECT_EQ(name.describe(),
            "http://svc.example/svc.php: host name not found (curl 6: Could not resolve host: svc.example)");
  // The address ends at whichever comes first, the query or the fragment. In the second URL the
  // question mark belongs to the fragment; cutting there would leave "#f" in the address.
  EXPECT_EQ(orvia::transfer_failure::address_of("http://h:1/p?q=1#f"), "http://h:1/p");
  EXPECT_EQ(orvia::transfer_failure::address_of("http://h:1/p#f?q"), "http://h:1/p");
}

TEST(curl_accessor, get_with_observer_counts_announced_and_received_bytes) {
  http_test_server server;
  // At 100 bytes a piece the 1234 bytes go out as twelve full pieces and one of 34, so the
  // received count is right only if the arriving amounts are added up rather than overwritten.
  http_reply reply = http_reply::text(200, std::string(1234, 'b'));
  reply.how = http_reply::delivery::slow;
  reply.piece_bytes = 100;
  server.route("/file", reply);
  http_reply lower = http_reply::text(200, std::string(300, 'c'));
  // The server's own length header is switched off and a lower-case one sent in its place. libcurl
  // compares header names without regard to case, so it still knows where the 300 bytes end and
  // the transfer succeeds, while the observer's announced total stays 0.
  lower.send_content_length = false;
  lower.headers = {{"content-length", "300"}};
  server.route("/lower", lower);

  orvia::download_observer ob;
  orvia::curl_accessor acs(&ob);
  std::ostringstream out;
  EXPECT_TRUE(acs.get(server.url("/file").c_str(), out, nullptr, 10).ok);
  EXPECT_EQ(ob._total_size.load(), 1234);
  EXPECT_EQ(ob.received.load(), 1234);

  // The header name is matched in its designed spelling only.
  orvia::download_observer ob2;
  orvia::curl_accessor acs2(&ob2);
  std::ostringstream out2;
  EXPECT_TRUE(acs2.get(server.url("/lower").c_str(), out2, nullptr, 10).ok);
  EXPECT_EQ(ob2._total_size.load(), 0);
  EXPECT_EQ(ob2.received.load(), 300);
}

TEST(curl_accessor, download_counters_are_safe_to_read_from_another_thread) {
  http_test_server server;
  http_reply reply = http_reply::text(200, std::string(64 * 1024, 'd'));
  reply.how = http_reply::delivery::slow;
  // Sixteen pieces of 4096 bytes and a short pause stretch the transfer, so that the other thread
  // has a chance to see counts in between, not merely 0 and the final 65536.
  reply.piece_bytes = 4096;
  reply.pause_ms = 2;
  server.route("/file", reply);
  orvia::download_observer ob;
  std::atomic<bool> done{false};
  std::atomic<bool> went_back{false};
  std::thread display([&] {
    // `last` belongs to this thread alone; what it shares with the test are three atomics: the
    // counter, `done` and `went_back`. The rule it watches is that the count never falls during a
    // transfer.
    std::int64_t last = 0;
    while (!done) {
      const std::int64_t now = ob.received.load();
      if (now < last) went_back = true;
      last = now;
    }
  });
  orvia::curl_accessor acs(&ob);
  std::ostringstream out;
  EXPECT_TRUE(acs.get(server.url("/file").c_str(), out, nullptr, 10).ok);
  done = true;
  display.join();
  EXPECT_FALSE(went_back);
  EXPECT_EQ(ob.received.load(), 64 * 1024);
}

TEST(curl_accessor, content_length_is_parsed_safely_into_64_bits) {
  // 5000000000 does not fit into 32 bits (at most 4294967295 unsigned), so it shows the width of
  // the counter. The long row of nines overflows 64 bits and the negative number is no length:
  // both count as 0. Of "12abc" the leading digits are taken.
  struct length_case {
    const char* announced;
    long long expected;
  } cases[] = {{"5000000000", 5000000000LL}, {"99999999999999999999999", 0}, {"-5", 0}, {"12abc", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    http_test_server server;
    http_reply reply = http_reply::text(200, "abc");
    // The three body bytes are sent and the connection then ends, whatever length was announced.
    // No row's length agrees with the body, so the transfer's result is left unchecked and the
    // header's effect on the counter is all that is tested.
    reply.how = http_reply::delivery::truncated;
    reply.cut_after_bytes = 3;
    reply.send_content_length = false;
    reply.headers = {{"Content-Length", c.announced}};
    server.route("/big", reply);
    orvia::download_observer ob;
    orvia::curl_accessor acs(&ob);
    std::ostringstream out;
    acs.get(server.url("/big").c_str(), out, nullptr, 5);
    EXPECT_EQ(ob._total_size.load(), c.expected);
  }
}

TEST(curl_accessor, truncated_and_endless_replies_fail) {
  http_test_server server;
  http_reply cut = http_reply::text(200, std::string(1000, 'a'));
  // After 10 of 1000 bytes the connection closes. The status is 200 and some bytes have been
  // delivered, yet the result must be a failure, or a caller would take the fragment for the
  // whole.
  cut.how = http_reply::delivery::truncated;
  cut.cut_after_bytes = 10;
  server.route("/cut", cut);
  http_reply endless;
  endless.how = http_reply::delivery::endless;
  server.route("/endless", endless);

  orvia::curl_accessor acs;
  std::ostringstream out;
  auto result = acs.get(server.url("/cut").c_str(), out, nullptr, 5);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, CURLE_PARTIAL_FILE);
  std::ostringstream out2;
  result = acs.get(server.url("/endless").c_str(), out2, nullptr, 1);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(curl_accessor, abort_all_transfers_ends_a_call_to_a_server_that_does_not_answer_and_every_later_one) {
  http_test_server server;
  http_reply silent = http_reply::text(200, "late");
  silent.how = http_reply::delivery::slow;
  silent.pause_ms = 600000;  // the head comes after ten minutes
  server.route("/silent", silent);
  server.route("/ok", http_reply::text(200, "fine"));

  // Under way: a GET without an observer, as the cloud services make them.
  orvia::acs_result under_way(false);
  std::atomic<bool> ended{false};
  std::thread call([&] {
    orvia::curl_accessor acs;
    std::ostringstream out;
    // The limit equals the server's ten-minute pause, so a return within the test's waiting time
    // comes from the abort and not from a time-out.
    under_way = acs.get(server.url("/silent").c_str(), out, nullptr, 600);
    ended = true;
  });
  // Waits up to 30 seconds (3000 times 10 ms) for the request to reach the server. Aborting
  // earlier would test a call that had not started, which is the second half of this test.
  for (int i = 0; i < 3000 && server.hits("/silent") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.hits("/silent"), 1u);
  orvia::curl_accessor::abort_all_transfers();
  // Bounded only against a hang: libcurl asks at least once a second.
  for (int i = 0; i < 3000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(ended) << "the call still waits";
  // `under_way` is a plain object written by the thread, so it may be read only after the join,
  // which orders that write before the checks.
  call.join();
  EXPECT_FALSE(under_way.ok);
  EXPECT_EQ(under_way.code, CURLE_ABORTED_BY_CALLBACK);

  // To come: fails at once, without a request; a POST too.
  orvia::curl_accessor later;
  std::ostringstream out;
  const orvia::acs_result get = later.get(server.url("/ok").c_str(), out, nullptr, 5);
  EXPECT_FALSE(get.ok);
  EXPECT_EQ(get.code, CURLE_ABORTED_BY_CALLBACK);
  const orvia::acs_result post = later.post(server.url("/ok").c_str(), "a=b", out, nullptr, 5);
  EXPECT_EQ(post.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(server.hits("/ok"), 0u);
}

TEST(curl_accessor, failed_write_makes_the_transfer_fail) {
  http_test_server server;
  server.route("/page", http_reply::text(200, "body"));
  orvia::curl_accessor acs;
  std::ostringstream out;
  out.setstate(std::ios::badbit);  // as a full disk leaves a file stream
  // libcurl takes a short count from its write callback as an error, so the complete 200 reply
  // still ends as CURLE_WRITE_ERROR. Otherwise a caller would believe its data had been stored.
  const auto result = acs.get(server.url("/page").c_str(), out, nullptr, 5);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, CURLE_WRITE_ERROR);
}

TEST(curl_accessor, only_http_and_https_urls_are_fetched) {
  http_test_server server;
  // The forbidden scheme is tried directly and by way of a redirect, since libcurl has separate
  // settings for the protocols of the first URL and of those it is redirected to. The empty output
  // shows that no byte of the local file was read into it.
  server.route("/jump", redirect_to("file:///etc/hostname"));
  orvia::curl_accessor acs;
  for (const std::string& url : {std::string("file:///etc/hostname"), server.url("/jump")}) {
    SCOPED_TRACE(url);
    std::ostringstream out;
    const auto result = acs.get(url.c_str(), out, nullptr, 5);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(curl_accessor, redirects_are_followed_at_most_ten_times) {
  // A page that redirects to itself made thousands of requests; both
  // operations that follow redirects stop after 10.
  http_test_server server;
  server.route("/loop", redirect_to("/loop"));
  orvia::curl_accessor acs;
  const std::string url = server.url("/loop");
  std::ostringstream out;
  const auto got = acs.get(url.c_str(), out, nullptr, 5);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.code, CURLE_TOO_MANY_REDIRECTS);
  EXPECT_EQ(server.hits("/loop"), 11u);  // the request and ten redirects
  server.clear_requests();
  const auto posted = acs.post(url.c_str(), "a=1", out, nullptr, 5);
  EXPECT_FALSE(posted.ok);
  EXPECT_EQ(posted.code, CURLE_TOO_MANY_REDIRECTS);
  EXPECT_EQ(server.hits("/loop"), 11u);

  // Ten redirects are still followed.
  http_test_server chain;
  // Steps 0 to 9 redirect and step 10 answers, which makes ten redirects and eleven requests:
  // exactly at the limit, where the loop above goes one too far.
  for (int i = 0; i < 10; ++i) chain.route("/step" + std::to_string(i), redirect_to("/step" + std::to_string(i + 1)));
  chain.route("/step10", http_reply::text(200, "arrived"));
  std::ostringstream arrived;
  EXPECT_TRUE(acs.get(chain.url("/step0").c_str(), arrived, nullptr, 5).ok);
  EXPECT_EQ(arrived.str(), "arrived");
}

TEST(curl_accessor, self_signed_tls_server_is_refused_by_every_operation) {
  cloud_test::tls_test_server server;
  test_support::temp_folder folder;
  const std::string file = folder.path() + "/pkg.7z";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before an upload opens it.
  std::ofstream(file, std::ios::binary) << "bytes";
  const std::string url = server.url("/svc.php?__echo=json");
  const struct {
    const char* name;
    std::function<orvia::acs_result(orvia::curl_accessor&, std::ostream&)> run;
  } cases[] = {
      {"get", [&](orvia::curl_accessor& acs, std::ostream& out) { return acs.get(url.c_str(), out, nullptr, 5); }},
      {"field post",
       [&](orvia::curl_accessor& acs, std::ostream& out) { return acs.post(url.c_str(), "a=1", out, nullptr, 5); }},
      {"file post",
       [&](orvia::curl_accessor& acs, std::ostream& out) { return acs.post(url.c_str(), "pkg", file.c_str(), out); }},
      {"stream post",
       [&](orvia::curl_accessor& acs, std::ostream& out) {
         std::istringstream in("value");
         return acs.post(url.c_str(), "confVal", in, out);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvia::curl_accessor acs;
    std::ostringstream out;
    const auto result = c.run(acs, out);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_NE(result.message().find("curl code : 60"), std::string::npos) << result.message();
    EXPECT_EQ(out.str(), "");
  }
  // The client breaks off during verification, so the server never sees a finished handshake, and
  // no request with its fields or file can have gone out.
  EXPECT_EQ(server.handshakes_completed(), 0u);

  // The server itself works: a client that trusts its certificate is served.
  CURL* trusting = curl_easy_init();
  ASSERT_NE(trusting, nullptr);
  std::string body;
  curl_easy_setopt(trusting, CURLOPT_URL, url.c_str());
  curl_easy_setopt(trusting, CURLOPT_CAINFO, server.certificate_file().c_str());
  // The plus sign turns the lambda into a plain function pointer. curl_easy_setopt takes variable
  // arguments and would otherwise be handed the closure object itself. Returning the full size
  // tells libcurl that the data was taken; less would end the transfer.
  curl_easy_setopt(trusting, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(trusting, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(trusting), CURLE_OK);
  curl_easy_cleanup(trusting);
  EXPECT_EQ(body, "ok");
  EXPECT_EQ(server.handshakes_completed(), 1u);
}

// Unlike a GET, the field POST lets libcurl turn an HTTP error into its own code: the 500 arrives
// as CURLE_HTTP_RETURNED_ERROR, 22, and `code` does not hold the status. Its trace text also has a
// line end after the URL, which the GET's lacks.
TEST(curl_accessor, field_post_against_500_reports_libcurl_http_error) {
  http_test_server server;
  server.route("/form", http_reply::text(500, "boom"));
  orvia::curl_accessor acs;
  std::ostringstream out;
  const std::string url = server.url("/form");
  const auto result = acs.post(url.c_str(), "a=1&b=2", out, nullptr, 5);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, CURLE_HTTP_RETURNED_ERROR);
  EXPECT_EQ(result.message(), "url:" + url + "\ncurl code : 22");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].body, "a=1&b=2");
}

// A libcurl handle keeps its options from one transfer to the next, and it does not copy the field
// text it is pointed at. A POST followed by a GET on one accessor would show either of them
// carried over.
TEST(curl_accessor, options_of_one_operation_do_not_leak_into_the_next) {
  http_test_server server;
  server.route("/form", http_reply::text(200, "posted"));
  server.route("/missing", http_reply::text(404, "missing body"));
  orvia::curl_accessor acs;
  std::ostringstream posted;
  {
    std::string fields = "x=1";  // gone before the next operation
    EXPECT_TRUE(acs.post(server.url("/form").c_str(), fields.c_str(), posted, nullptr, 5).ok);
  }
  // Fail-on-error, POST and the field pointer of the form POST are gone: the
  // GET is a GET and still receives the 404 page.
  std::ostringstream out;
  const auto result = acs.get(server.url("/missing").c_str(), out, nullptr, 5);
  EXPECT_EQ(result.code, 404);
  EXPECT_EQ(out.str(), "missing body");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].method, "GET");
  EXPECT_EQ(server.requests()[1].body, "");
}

TEST(curl_accessor, stream_post_sends_exactly_3_mib_as_a_byte_part) {
  http_test_server server;
  server.route("/up", http_reply::text(200, "stored"));
  orvia::curl_accessor acs;
  // The limit is inclusive: a stream of exactly kMaxStreamBytes, 3 times 1024 times 1024 or
  // 3145728 bytes, is sent and arrives whole.
  std::istringstream in(std::string(orvia::curl_accessor::kMaxStreamBytes, 'z'));
  std::ostringstream out;
  const auto result = acs.post(server.url("/up").c_str(), "confVal", in, out);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(out.str(), "stored");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto part = server.requests()[0].part("confVal");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->content_type, "byte");
  EXPECT_EQ(part->body.size(), orvia::curl_accessor::kMaxStreamBytes);
}

TEST(curl_accessor, stream_post_of_one_byte_more_fails_before_connecting) {
  http_test_server server;
  server.route("/up", http_reply::text(200, "stored"));
  orvia::curl_accessor acs;
  std::istringstream in(std::string(orvia::curl_accessor::kMaxStreamBytes + 1, 'z'));
  std::ostringstream out;
  // Too long a stream raises remote_err instead of returning a failed result, so callers of this
  // overload have two ways of failure to handle. FAIL is reached only if nothing was thrown.
  try {
    acs.post(server.url("/up").c_str(), "confVal", in, out);
    FAIL() << "no error";
  } catch (const orvia::remote_err& e) {
    EXPECT_STREQ(e.msg(), L"stream length is too large");
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST(curl_accessor, file_post_sends_the_file_as_a_named_part) {
  http_test_server server;
  server.route("/admin", http_reply::text(200, "ok"));
  test_support::temp_folder folder;
  const std::string file = folder.path() + "/cube.7z";
  std::ofstream(file, std::ios::binary) << "package bytes";
  orvia::curl_accessor acs;
  std::ostringstream out;
  // The second argument names the form part and the third the file. The part carries just the last
  // piece of the path as its file name, "cube.7z", so the local folder stays out of the request.
  EXPECT_TRUE(acs.post(server.url("/admin").c_str(), "pkg", file.c_str(), out).ok);
  ASSERT_EQ(server.requests().size(), 1u);
  const auto part = server.requests()[0].part("pkg");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->filename, "cube.7z");
  EXPECT_EQ(part->body, "package bytes");

  // A file that cannot be read fails the transfer without a connection.
  std::ostringstream out2;
  const auto missing = acs.post(server.url("/admin").c_str(), "pkg", (folder.path() + "/none").c_str(), out2);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.code, CURLE_READ_ERROR);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(curl_accessor, uploads_report_a_status_other_than_200_with_their_trace_texts) {
  http_test_server server;
  server.route("/up", http_reply::text(404, "no such upload"));
  test_support::temp_folder folder;
  const std::string file = folder.path() + "/pkg.7z";
  std::ofstream(file, std::ios::binary) << "bytes";
  const std::string url = server.url("/up");
  orvia::curl_accessor acs;
  // The file POST ends its URL with a line end; the stream POST does not.
  std::ostringstream file_out;
  // The uploads do not use libcurl's fail-on-error, so the 404 comes back as itself with its page
  // in the output, where a field POST would answer 22.
  const auto by_file = acs.post(url.c_str(), "pkg", file.c_str(), file_out);
  EXPECT_FALSE(by_file.ok);
  EXPECT_EQ(by_file.code, 404);
  EXPECT_EQ(by_file.message(), "url:" + url + "\nnet code : 404");
  EXPECT_EQ(file_out.str(), "no such upload");
  std::istringstream in("value");
  std::ostringstream stream_out;
  const auto by_stream = acs.post(url.c_str(), "confVal", in, stream_out);
  EXPECT_FALSE(by_stream.ok);
  EXPECT_EQ(by_stream.code, 404);
  EXPECT_EQ(by_stream.message(), "url:" + url + "net code : 404");
  EXPECT_EQ(stream_out.str(), "no such upload");
  EXPECT_EQ(server.hits("/up"), 2u);
}

TEST(curl_accessor, cookies_are_kept_between_calls_and_listed) {
  http_test_server server;
  http_reply set = http_reply::text(200, "set");
  set.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2; Path=/"}, {"Set-Cookie", "c=3; Path=/sub"}};
  server.route("/set", set);
  server.route("/next", http_reply::text(200, "next"));
  orvia::curl_accessor acs;
  std::ostringstream out;
  ASSERT_TRUE(acs.get(server.url("/set").c_str(), out, nullptr, 5).ok);
  // Cookies of another path than "/" contribute an empty pair.
  const std::string cookies = acs.get_cookies();
  EXPECT_NE(cookies.find("a=1;"), std::string::npos);
  EXPECT_NE(cookies.find("b=2;"), std::string::npos);
  EXPECT_NE(cookies.find("=;"), std::string::npos);
  EXPECT_EQ(cookies.find("c=3"), std::string::npos);
  ASSERT_TRUE(acs.get(server.url("/next").c_str(), out, nullptr, 5).ok);
  const std::string sent = server.requests().back().header("Cookie");
  EXPECT_NE(sent.find("a=1"), std::string::npos);
  EXPECT_NE(sent.find("b=2"), std::string::npos);
  EXPECT_EQ(server.connections(), 1u);  // the connection was kept too
}

TEST(curl_accessor, cookie_file_is_read_before_and_written_after_transfers) {
  http_test_server server;
  http_reply set = http_reply::text(200, "set");
  set.headers = {{"Set-Cookie", "fresh=2; Path=/; Expires=Wed, 01 Jan 2098 00:00:00 GMT"}};
  server.route("/set", set);
  test_support::temp_folder folder;
  const std::string jar = folder.path() + "/cookies.txt";
  // The format is the Netscape one that libcurl reads: domain, subdomain flag, path, secure flag,
  // expiry in seconds since 1970, name and value, separated by tabs. The expiry lies far ahead,
  // because an expired cookie would not be sent.
  std::ofstream(jar) << "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t4070908800\tstored\t1\n";
  {
    // The accessor lives in a block of its own because libcurl writes its cookie jar at the latest
    // when the handle is cleaned up; the file is read only after that.
    orvia::curl_accessor acs;
    EXPECT_TRUE(acs.set_cookie_file(jar));
    std::ostringstream out;
    ASSERT_TRUE(acs.get(server.url("/set").c_str(), out, nullptr, 5).ok);
    // The new cookie came with the reply to this very request, so the request can carry only the
    // stored one.
    EXPECT_EQ(server.requests().back().header("Cookie"), "stored=1");
  }
  const std::string written = test_support::read_file(jar);
  EXPECT_NE(written.find("\tstored\t1"), std::string::npos) << written;
  EXPECT_NE(written.find("\tfresh\t2"), std::string::npos) << written;
}

TEST(curl_accessor, member_texts_become_request_headers) {
  http_test_server server;
  server.route("/h", http_reply::text(200, "h"));
  orvia::curl_accessor acs;
  EXPECT_FALSE(acs.set_cookie_file(""));
  EXPECT_TRUE(acs.set_user_agent("velmora-test"));
  EXPECT_TRUE(acs.set_referer("http://ref.example/"));
  EXPECT_TRUE(acs.set_cookie_str("k=v"));
  std::ostringstream out;
  ASSERT_TRUE(acs.get(server.url("/h").c_str(), out, nullptr, 5).ok);
  const auto request = server.requests().back();
  EXPECT_EQ(request.header("User-Agent"), "velmora-test");
  EXPECT_EQ(request.header("Referer"), "http://ref.example/");
  EXPECT_EQ(request.header("Cookie"), "k=v");
}

TEST(curl_accessor, password_is_kept_out_of_the_trace_text) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) +
                          "/svc.php?__echo=json&fun=userChgpwd&username=u&password=old%21&newpassword=new%21";
  orvia::curl_accessor acs;
  std::ostringstream out;
  const auto result = acs.get(url.c_str(), out, nullptr, 5);
  EXPECT_EQ(result.message().find("old%21"), std::string::npos);
  EXPECT_EQ(result.message().find("new%21"), std::string::npos);
  // The names stay and just the two values go, so the trace still tells which call failed and for
  // whom. The second name ends in "password" too and is blanked alike.
  EXPECT_NE(result.message().find("username=u&password=&newpassword="), std::string::npos);
}

TEST(curl_accessor, get_logs_the_status_at_debug_level) {
  http_test_server server;
  server.route("/page", http_reply::text(404, "x"));
  log_test::own_log log;
  log.logger.flush_cached();
  orvia::curl_accessor acs;
  std::ostringstream out;
  acs.get(server.url("/page").c_str(), out, &log.holder, 5);
  ASSERT_EQ(log.lines->size(), 1u);
  EXPECT_NE(log.lines->at(0).find("[dbg: orvia::curl_accessor::get] : return code : 404"), std::string::npos);
}

}  // namespace
