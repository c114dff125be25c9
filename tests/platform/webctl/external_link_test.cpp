// The command link of one document on its own: which calls it takes, in
// what order, and what it refuses.
#include "platform/webctl/external_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::webctl::external_arg;
using platform::webctl::external_link;

namespace {

// Builds the sender of a call that passes the checks: the link's key, the top-frame flag set and
// the link's own origin. It reads the link as it stands at that moment, so it has to be called
// again after a new open().
external_link::sender from_page(const external_link& link) { return {link.token(), true, link.origin()}; }

// Wraps the text as a single text argument. The tests give each call its own text and recognise it
// by that text later.
std::vector<external_arg> text_args(const std::wstring& text) {
  external_arg a;
  a.type = external_arg::kind::text;
  a.text = text;
  return {a};
}

// Both handlers capture this object's address, so a recorder must stay where it is for as long as
// the link can still call them.
struct recorder {
  std::vector<std::wstring> calls;
  std::vector<std::string> refusals;
  external_link::handler on_call() {
    return [this](const std::wstring& name, const std::vector<external_arg>& args) {
      // A call without arguments is recorded as the name and a bare colon, such as "cmd:", because
      // args[0] must not be read from an empty list.
      calls.push_back(name + L":" + (args.empty() ? L"" : args[0].text));
    };
  }
  std::vector<std::wstring> refused_names;
  external_link::refusal_handler on_refused() {
    return [this](const std::wstring& name, const std::string& why) {
      // Both lists grow by one entry per refusal, so the same index in each means the same
      // refusal.
      refused_names.push_back(name);
      refusals.push_back(why);
    };
  }
};

TEST(external_link_test, origin_of_a_uri_is_what_the_page_calls_its_origin) {
  struct row {
    const char* uri;
    const char* origin;
  };
  // The port goes when it is the scheme's default: 80 for http, 443 for https. It is compared as a
  // number, so 080 counts as 80, while 8443 stays. User name, password, path, query and fragment
  // are cut, and scheme and host become lower case. Text without a scheme gives an empty origin.
  const row rows[] = {
      {"http://127.0.0.2:34567/cgi-bin/login?x=1#y", "http://127.0.0.2:34567"},
      {"HTTP://Example.COM:80/a", "http://example.com"},
      {"https://h:443", "https://h"},
      {"https://h:8443/", "https://h:8443"},
      {"http://user:pw@h:81/", "http://h:81"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"http://h:080/", "http://h"},
      {"file:///home/u/views/main/qq_account/index.html", "file://"},
      {"about:blank", "about://"},
      {"data:text/html,<p>", "data://"},
      {"", ""},
      {"no scheme here", ""},
  };
  for (const row& r : rows) EXPECT_EQ(external_link::origin_of(r.uri), r.origin) << r.uri;
}

TEST(external_link_test, only_the_open_links_key_top_frame_and_origin_reach_the_commands) {
  external_link link;
  recorder seen;
  link.set_refusal_handler(seen.on_refused());
  // No link yet: nothing runs.
  link.receive({"", true, "http://h"}, L"cmd", {});
  const std::uint64_t id = link.open("http://h:81/page");
  EXPECT_NE(id, 0u);
  EXPECT_EQ(link.token().size(), 32u);
  EXPECT_NE(link.token(), link.reply_key());
  link.set_commands({L"cmd"}, seen.on_call());
  // The path differs but the origin is the same. Keeping the link also keeps its key and the
  // commands set just before, or the "ok" call below would not run.
  EXPECT_EQ(link.open("http://h:81/other"), id);  // the open link is kept

  // Each of the next three senders is wrong in one part only, so each check has to refuse by
  // itself.
  link.receive({"not the token", true, link.origin()}, L"cmd", text_args(L"key"));
  link.receive({link.token(), false, link.origin()}, L"cmd", text_args(L"frame"));
  link.receive({link.token(), true, "http://h:82"}, L"cmd", text_args(L"origin"));
  link.receive(from_page(link), L"cmd", text_args(L"ok"));
  EXPECT_EQ(seen.calls, std::vector<std::wstring>{L"cmd:ok"});
  // One refusal from before the link was opened, then one each for the key, the frame and the
  // origin.
  EXPECT_EQ(seen.refusals.size(), 4u);

  // The next document: the old key opens nothing, also not a new link's.
  const external_link::sender old = from_page(link);
  link.drop();
  link.receive(old, L"cmd", text_args(L"late"));
  // Even the same address gets a new id after a drop. Commands are set again, so the stale call
  // below is refused for its key and not for a missing command.
  EXPECT_NE(link.open("http://h:81/page"), id);
  link.set_commands({L"cmd"}, seen.on_call());
  link.receive(old, L"cmd", text_args(L"stale"));
  EXPECT_EQ(seen.calls.size(), 1u);
  // The four from above plus "late", sent while no link was open, and "stale", sent with the old
  // key to the new link.
  EXPECT_EQ(seen.refusals.size(), 6u);
}

TEST(external_link_test, a_call_arriving_while_one_runs_waits_its_turn) {
  external_link link;
  link.open("http://h/");
  std::vector<std::wstring> order;
  int depth = 0, deepest = 0;
  int chained = 0;
  link.set_commands({L"cmd"}, [&](const std::wstring&, const std::vector<external_arg>& args) {
    // The depth would reach 2 if receive() ran the handler from inside a running one. With 10000
    // chained calls that recursion would also use up the stack.
    deepest = std::max(deepest, ++depth);
    order.push_back(args[0].text);
    // As a page that answers its js_callback with the next call while this
    // one's answer is awaited.
    if (chained < 10000) {
      // Counted before the call is made, so the texts run from c1 to c10000 and the chain ends
      // there.
      ++chained;
      link.receive(from_page(link), L"cmd", text_args(L"c" + std::to_wstring(chained)));
      if (chained == 1) {
        link.receive(from_page(link), L"cmd", text_args(L"burst1"));
        link.receive(from_page(link), L"cmd", text_args(L"burst2"));
      }
    }
    --depth;
  });
  link.receive(from_page(link), L"cmd", text_args(L"c0"));
  EXPECT_EQ(deepest, 1);
  // c0, then c1 to c10000, then the two bursts. c0 leaves c1, burst1 and burst2 waiting; c1 then
  // adds c2 behind the bursts, which gives the order checked below. Few calls wait at once, so the
  // limit on waiting calls is not touched.
  ASSERT_EQ(order.size(), 10003u);
  EXPECT_EQ(order[0], L"c0");
  EXPECT_EQ(order[1], L"c1");
  EXPECT_EQ(order[2], L"burst1");
  EXPECT_EQ(order[3], L"burst2");
  EXPECT_EQ(order[4], L"c2");
  EXPECT_EQ(order.back(), L"c10000");
}

TEST(external_link_test, dropping_the_link_inside_a_call_ends_the_waiting_ones) {
  external_link link;
  link.open("http://h/");
  std::vector<std::wstring> order;
  link.set_commands({L"cmd"}, [&](const std::wstring&, const std::vector<external_arg>& args) {
    order.push_back(args[0].text);
    if (args[0].text == L"first") {
      // This call is accepted, as the link is still open here. It has to be sent before the drop,
      // or it would be refused for its key and the emptying of the queue would go untested.
      link.receive(from_page(link), L"cmd", text_args(L"queued"));
      link.drop();  // the next document starts while this answer is awaited
    }
  });
  link.receive(from_page(link), L"cmd", text_args(L"first"));
  EXPECT_EQ(order, std::vector<std::wstring>{L"first"});
}

TEST(external_link_test, refusals_are_told_at_most_so_often_per_document) {
  external_link link;
  recorder seen;
  link.set_refusal_handler(seen.on_refused());
  for (int i = 0; i < 100; ++i) link.refuse(L"cmd", "posted straight");
  // The first kMaxReports refusals are told one by one, and one more report says that the rest are
  // not reported. After that the handler hears nothing until the link is dropped.
  ASSERT_EQ(seen.refusals.size(), static_cast<size_t>(external_link::kMaxReports) + 1);
  EXPECT_NE(seen.refusals.back().find("not reported"), std::string::npos);
  link.drop();  // the next document is told about again
  link.refuse(L"cmd", "posted straight");
  // The drop starts the count anew, so the next refusal adds exactly one report to the kMaxReports
  // + 1 from before. No link was ever opened here, so the limit works without one.
  EXPECT_EQ(seen.refusals.size(), static_cast<size_t>(external_link::kMaxReports) + 2);
}

TEST(external_link_test, calls_beyond_the_bounds_or_for_names_the_page_lacks_are_refused_with_the_name_cut) {
  struct row {
    const char* what;
    std::wstring name;
    std::vector<external_arg> args;
    const char* why;  // part of the refusal; nullptr: the call runs
  };
  const std::wstring long_name(65, L'n');
  // Each limit is tried at its last allowed value and one past it: names of 64 and 65 characters,
  // 16 and 17 arguments, 65536 and 65537 characters of text.
  const row rows[] = {
      {"a known name", L"cmd", text_args(L"a"), nullptr},
      {"a name of 64 characters", std::wstring(64, L'c'), {}, nullptr},
      {"a name of 65 characters", long_name, {}, "a name of 65 characters, more than 64"},
      {"a name the page lacks", L"other", {}, "no such command on this page"},
      {"16 arguments", L"cmd", std::vector<external_arg>(16, external_arg{external_arg::kind::text, L"a"}), nullptr},
      {"17 arguments", L"cmd", std::vector<external_arg>(17, external_arg{external_arg::kind::text, L"a"}),
       "17 arguments, more than 16"},
      {"64 Ki characters of arguments", L"cmd", text_args(std::wstring(65536, L'a')), nullptr},
      {"one more", L"cmd", text_args(std::wstring(65537, L'a')), "arguments of 65537 characters, more than 65536"},
  };
  for (const row& r : rows) {
    // Every row gets a fresh link and recorder, so neither the limit on reports nor earlier calls
    // can affect the next row.
    external_link link;
    recorder seen;
    link.set_refusal_handler(seen.on_refused());
    link.open("http://h/");
    // The 65-character name is registered as a command too, so its refusal can come only from the
    // length and not from an unknown name.
    link.set_commands({L"cmd", std::wstring(64, L'c'), long_name}, seen.on_call());
    link.receive(from_page(link), r.name, r.args);
    if (!r.why) {
      EXPECT_EQ(seen.calls.size(), 1u) << r.what;
      EXPECT_TRUE(seen.refusals.empty()) << r.what;
      continue;
    }
    EXPECT_TRUE(seen.calls.empty()) << r.what;
    ASSERT_EQ(seen.refusals.size(), 1u) << r.what;
    EXPECT_NE(seen.refusals[0].find(r.why), std::string::npos) << r.what << ": " << seen.refusals[0];
    // The name is told cut to 64 characters and a mark.
    EXPECT_EQ(seen.refused_names[0], r.name.size() > 64 ? r.name.substr(0, 64) + L"\u2026" : r.name) << r.what;
  }
}

TEST(external_link_test, at_most_128_calls_wait_while_one_runs_and_the_rest_are_refused) {
  external_link link;
  recorder seen;
  link.set_refusal_handler(seen.on_refused());
  link.open("http://h/");
  std::vector<std::wstring> order;
  link.set_commands({L"cmd"}, [&](const std::wstring&, const std::vector<external_arg>& args) {
    order.push_back(args[0].text);
    // As a page that sends 200 calls while the first one's answer is awaited.
    if (args[0].text == L"first") {
      // Calls 0 to 127 fill the 128 waiting places and 128 to 199 are refused, which makes 72
      // refusals. When "0" starts, its place is free again and "late" takes it.
      for (int i = 0; i < 200; ++i) link.receive(from_page(link), L"cmd", text_args(std::to_wstring(i)));
    }
    // Room again once the queue moves: this one waits too.
    if (args[0].text == L"0") link.receive(from_page(link), L"cmd", text_args(L"late"));
  });
  link.receive(from_page(link), L"cmd", text_args(L"first"));
  // "first", the 128 calls that waited, and "late": 130 in all. "first" sits at index 0, so call
  // "127" is at index 128.
  ASSERT_EQ(order.size(), 1u + 128 + 1);
  EXPECT_EQ(order[128], L"127");
  EXPECT_EQ(order.back(), L"late");
  // The 72 refusals are more than the limit on reports, so the list stops at kMaxReports plus the
  // closing note.
  ASSERT_EQ(seen.refusals.size(), static_cast<size_t>(external_link::kMaxReports) + 1);
  EXPECT_NE(seen.refusals[0].find("128 calls wait already"), std::string::npos) << seen.refusals[0];
}

}  // namespace
