// The capture strategy: its log lines, the rules it runs on a thread of its
// own (the proxy's thread never waits for the store), gzip replies (recorded
// and through a running proxy), and inputs that must never make it throw:
// cut, deeply nested and huge-number replies, a failing store.
#include "browser/tarvin_catch.h"

#include <gtest/gtest.h>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <sstream>
#include <thread>

#include "browser/farm_rules.h"
#include "browser/farm_store.h"
#include "browser/tarvin_env.h"
#include "browser_test_env.h"
#include "farm_exchange_kit.h"
#include "tests/http/proxy_test_kit.h"

namespace {

using namespace farm_test;

// Returns `text` as one complete gzip stream, trailer included. The gzip tests cut or wrap this
// result, so it has to be whole to begin with.
std::string gzipped(const std::string& text) {
  std::ostringstream packed;
  {
    // The inner scope matters: destroying the filtering stream makes the compressor flush its last
    // block and write the trailer into `packed`. Reading `packed` while `out` is still alive could
    // give a truncated stream.
    boost::iostreams::filtering_ostream out;
    out.push(boost::iostreams::gzip_compressor());
    out.push(packed);
    out << text;
  }
  return packed.str();
}

// A rule that counts its calls, matching everything; optionally throws.
class counting_rule : public orvia::catch_rule {
 public:
  explicit counting_rule(bool throws = false) : throws_(throws) {}
  bool match(boost::shared_ptr<http::request>) override { return true; }
  void handle(boost::shared_ptr<http::request>, boost::shared_ptr<http::response>) override {
    // Counted before the throw, so a call that fails is still included in `handled`.
    ++handled;
    if (throws_) throw std::runtime_error("rule broke");
  }
  // A plain int written on the rules' thread; read it only after `wait_handled()` or `finish()`
  // has returned.
  int handled = 0;

 private:
  bool throws_;
};

// Gives each test its own folder, a farm browser started on it, and a strategy running the rule
// manager's real rules. Tests that need counting or breaking rules build a second strategy beside
// `catcher`.
class tarvin_catch_test : public ::testing::Test {
 protected:
  void SetUp() override {
    start_farm_browser(root);
    orvia::qqfarm_rule_manager manager;
    catcher = boost::make_shared<orvia::tarvin_catch>(manager.get_rules());
  }

  // The exchange must never throw out of the strategy. Returns once the
  // rules have handled it.
  void capture(const boost::shared_ptr<http::request>& requ, const boost::shared_ptr<http::response>& resp) {
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(catcher->cacu_need(requ));
    EXPECT_NO_THROW(catcher->proc_catch(requ, resp)) << requ->uri;
    // The rules run on another thread, so without this wait the callers' log counts and store
    // queries would race with them.
    catcher->wait_handled();
  }

  // Declared before `catcher` so that it is destroyed after it: exchanges still waiting are
  // handled while the folder object is alive.
  test_support::temp_folder root;
  boost::shared_ptr<orvia::tarvin_catch> catcher;
};

TEST_F(tarvin_catch_test, wants_cgi_targets_and_logs_catch_data_twice) {
  http_test::shared_lines data_log(log_def::data_log);
  const auto other = request_from("GET http://127.0.0.2/farm/index.html HTTP/1.1\r\n", "");
  EXPECT_FALSE(catcher->cacu_need(other));
  EXPECT_EQ(data_log.count("catch data: "), 0);

  const auto requ = recorded_request("farm_index_friend.requ");
  capture(requ, recorded_response("farm_index.resp", "farm_index.resp.body"));
  // The counts cover the log since the test began. `capture` offers the exchange and then hands it
  // over, and the target is logged at both steps, hence two lines for one exchange.
  EXPECT_EQ(data_log.count("tarvin_catch::cacu_need"), 2);
  EXPECT_EQ(data_log.count("catch data: " + requ->uri), 2);

  // Delivered without having been wanted: an error line and no rule runs.
  catcher->proc_catch(other, recorded_response("farm_index.resp", "farm_index.resp.body"));
  catcher->wait_handled();
  EXPECT_EQ(data_log.count("tarvin_catch::proc_catch"), 1);
  // The three rows come from the wanted exchange captured above.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info"), 3);
}

TEST_F(tarvin_catch_test, every_matching_rule_handles_in_list_order) {
  auto first = boost::make_shared<counting_rule>();
  auto second = boost::make_shared<counting_rule>();
  orvia::tarvin_catch both({first, second});
  const auto requ = recorded_request("farm_index_friend.requ");
  // Handed over directly, without asking `cacu_need` first. A rule that matches does not end the
  // walk through the list, so both counters reach 1.
  both.proc_catch(requ, recorded_response("farm_index.resp"));
  both.wait_handled();
  EXPECT_EQ(first->handled, 1);
  EXPECT_EQ(second->handled, 1);
}

// The exception is raised on the rules' thread, so the caller of `proc_catch` sees nothing and the
// log is where the failure shows. Two exchanges are sent to prove that the thread survives the
// first failure.
TEST_F(tarvin_catch_test, failing_rule_is_logged_and_skips_the_rest_of_its_exchange) {
  http_test::shared_lines data_log(log_def::data_log);
  auto breaking = boost::make_shared<counting_rule>(true);
  auto after = boost::make_shared<counting_rule>();
  orvia::tarvin_catch rules({breaking, after});
  const auto requ = recorded_request("farm_index_friend.requ");
  EXPECT_NO_THROW(rules.proc_catch(requ, recorded_response("farm_index.resp")));
  EXPECT_NO_THROW(rules.proc_catch(requ, recorded_response("farm_index.resp")));
  rules.wait_handled();
  EXPECT_EQ(breaking->handled, 2);  // the next exchange runs again
  // The throw ends its exchange before the second rule is reached, both times.
  EXPECT_EQ(after->handled, 0);
  EXPECT_EQ(data_log.count("farm rule failed: rule broke"), 2);
}

TEST_F(tarvin_catch_test, recorded_gzip_reply_is_undone_before_the_rules) {
  for (const char* coding : {"gzip", "x-gzip"}) {
    const auto resp = response_from("HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(coding) + "\r\n",
                                    gzipped(fixture("friendlist.resp.body")));
    // Each coding goes with a different request, and the two requests save under different
    // platforms (1 and 0). The counts below therefore show separately that gzip and x-gzip were
    // both undone. Wrapping the literal in `std::string` compares text instead of pointers.
    capture(recorded_request(coding == std::string("gzip") ? "friendlist_qzone.requ" : "friendlist_xiaoyou.requ"),
            resp);
  }
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE platform = 1"), 3);
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE platform = 0"), 3);
}

TEST_F(tarvin_catch_test, gzip_reply_captured_through_the_proxy) {
  const std::string packed = gzipped(fixture("farm_index.resp.body"));
  http_test::scripted_origin origin({{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                                      "Content-Length: " +
                                      std::to_string(packed.size()) + "\r\n\r\n" + packed}});
  ::setenv("VELMORA_SETTING_QZONE_GAME_HOST", origin.host().c_str(), 1);
  http_test::shared_lines data_log(log_def::data_log);
  http_test::running_proxy proxy(http::strategy_pair(boost::make_shared<http::no_caches_ctrl>(), catcher));
  // The ids in the query are what the store check looks for: `ownerId=77` ends up as uid 77 and
  // `uinX=88` as qq '88'.
  const std::string target = "http://" + origin.host() + "/cgi-bin/cgi_farm_index?mod=user&act=run&ownerId=77&uinX=88";
  const std::string reply = http_test::round_trip(
      proxy.port(), "GET " + target + " HTTP/1.1\r\nHost: " + origin.host() + "\r\nAccept-Encoding: gzip\r\n\r\n");
  // The client gets the compressed bytes unchanged.
  EXPECT_NE(reply.find(packed), std::string::npos);
  // The client can have its whole reply before the proxy's thread has handed the exchange over, so
  // the second line is waited for, not just counted.
  EXPECT_EQ(data_log.wait_for("catch data: " + target, 2), 2);
  // Stop first, then wait: once the proxy has stopped it can hand over nothing more, so the wait
  // covers everything.
  EXPECT_TRUE(proxy.stop_within(std::chrono::seconds(5)));
  catcher->wait_handled();
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info WHERE uid = 77 AND qq = '88'"), 3);
  EXPECT_EQ(data_log.count("farm rule failed"), 0);
}

// A friend list of the game: `count` friends with the uids first,
// first + 1, ...
std::string friend_list_of(std::int64_t first, int count) {
  // The uid is written as a number in `uId`, as a string in `uin` and into the name, and every
  // friend has `pf` 1. For example, (700, 3) gives uids 700, 701 and 702 with money 0, 1 and 2.
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    const std::string uid = std::to_string(first + i);
    text += std::string(i > 0 ? "," : "") + "{\"uId\":" + uid + ",\"uin\":\"" + uid + "\",\"userName\":\"f" + uid +
            "\",\"money\":" + std::to_string(i) + ",\"exp\":1,\"pf\":1}";
  }
  return text + "]";
}

TEST_F(tarvin_catch_test, saving_a_list_no_longer_stalls_the_proxy_thread) {
  const std::string list = friend_list_of(700, 3);
  http_test::scripted_origin origin(
      {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(list.size()) + "\r\n\r\n" + list}});
  ::setenv("VELMORA_SETTING_QZONE_GAME_HOST", origin.host().c_str(), 1);
  http_test::running_proxy proxy(http::strategy_pair(boost::make_shared<http::no_caches_ctrl>(), catcher));
  const std::string target = "http://" + origin.host() + "/cgi-bin/cgi_farm_getFriendList?mod=friend";
  // Held by the test's own thread across both round trips. If the proxy's thread had to wait for
  // the store, the first round trip could not complete, because the unlock comes only after it.
  std::unique_lock<std::mutex> store_busy(orvia::farm_store_mutex());
  // While the store is busy (a commit waiting for the disk), the list's own
  // exchange ends and the page's next request is served.
  bool closed = false;
  const std::string reply = http_test::round_trip(
      proxy.port(), "POST " + target + " HTTP/1.1\r\nHost: " + origin.host() + "\r\nContent-Length: 0\r\n\r\n",
      &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(reply.find(list), std::string::npos);
  closed = false;
  const std::string image = http_test::round_trip(
      proxy.port(), "GET http://" + origin.host() + "/farm/crop.png HTTP/1.1\r\nHost: " + origin.host() + "\r\n\r\n",
      &closed);
  EXPECT_TRUE(closed);
  // `rfind` with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(image.rfind("HTTP/1.1 200 OK", 0), 0u) << image;
  // Must come before the stop and the wait: both need the rules to finish the list, and they
  // cannot while this thread holds the store.
  store_busy.unlock();
  EXPECT_TRUE(proxy.stop_within(std::chrono::seconds(5)));
  catcher->wait_handled();
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE uid BETWEEN 700 AND 702 AND platform = 1"), 3);
}

TEST_F(tarvin_catch_test, lists_waiting_beyond_the_queue_limit_are_all_saved) {
  orvia::qqfarm_rule_manager manager;
  // The second argument limits the queue to one waiting exchange.
  auto one_waiting = boost::make_shared<orvia::tarvin_catch>(manager.get_rules(), 1);
  constexpr int kLists = 40;
  // The store is busy while most of the lists are handed over: the hand-over
  // waits for room instead of dropping a list.
  std::unique_lock<std::mutex> store_busy(orvia::farm_store_mutex());
  std::thread proxy_thread([&] {
    for (int n = 0; n < kLists; ++n) {
      one_waiting->proc_catch(recorded_request("friendlist_qzone.requ"),
                              response_from("HTTP/1.1 200 OK\r\n", friend_list_of(10000 + 10 * n, 10)));
    }
  });
  // Release before joining. The hand-over may be blocked waiting for room, room appears only when
  // a rule finishes, and the rule needs this mutex; joining first could hang for good.
  store_busy.unlock();
  proxy_thread.join();
  one_waiting->wait_handled();
  // Lists start 10 uids apart and hold 10 friends each, so they never overlap: the last one starts
  // at 10000 + 10 * 39 = 10390 and ends at 10399. A dropped list would leave the count short of
  // 400.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE uid BETWEEN 10000 AND 10399"), kLists * 10);
}

// Covers destruction with work still queued, as opposed to an explicit `finish()` or
// `wait_handled()`.
TEST_F(tarvin_catch_test, exchanges_still_waiting_are_handled_before_the_strategy_goes) {
  std::unique_lock<std::mutex> store_busy(orvia::farm_store_mutex());
  for (int n = 0; n < 3; ++n) {
    catcher->proc_catch(recorded_request("friendlist_qzone.requ"),
                        response_from("HTTP/1.1 200 OK\r\n", friend_list_of(20000 + 10 * n, 10)));
  }
  // The proxy lets go of its strategy while the store is still busy.
  std::thread dropping([strategy = std::move(catcher)]() mutable { strategy.reset(); });
  store_busy.unlock();
  dropping.join();
  // No `wait_handled()` is possible, as the strategy is gone. The join is enough, since
  // destruction returns after the 3 * 10 friends are saved.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE uid BETWEEN 20000 AND 20029"), 30);
}

TEST_F(tarvin_catch_test, finish_handles_what_waits_says_how_much_and_leaves_later_exchanges_unhandled) {
  http_test::shared_lines data_log(log_def::data_log);
  auto counting = boost::make_shared<counting_rule>();
  orvia::tarvin_catch rules({counting});
  const auto requ = recorded_request("farm_index_friend.requ");
  for (int n = 0; n < 3; ++n) rules.proc_catch(requ, recorded_response("farm_index.resp"));
  // Returns after the three queued exchanges are handled, so the counter can be read without
  // `wait_handled()`.
  rules.finish();
  EXPECT_EQ(counting->handled, 3);
  EXPECT_EQ(data_log.count("exchanges still waiting, then end"), 1);
  // Handed over after the end: logged, not handled, and the caller goes on.
  rules.proc_catch(requ, recorded_response("farm_index.resp"));
  // A second call is allowed and returns, although the rules have already ended.
  rules.finish();
  EXPECT_EQ(counting->handled, 3);
  EXPECT_EQ(data_log.count("the farm rules have ended, not handled: " + requ->uri), 1);
}

// Runs ten bodies against five requests in three forms each (plain, falsely labelled gzip,
// truncated gzip), 150 captures in all. `capture` itself checks that nothing is thrown, and the
// closing query shows that the rules' thread is still working.
TEST_F(tarvin_catch_test, hostile_replies_never_leave_the_strategy) {
  http_test::shared_lines data_log(log_def::data_log);
  // Holds bytes that are not valid UTF-8 and an embedded NUL. It is an array so that its length
  // can come from `sizeof`; building a string from the bare pointer would stop at the NUL.
  static const char bad_text[] = "[{\"uId\":1,\"userName\":\"\xff\xfe\x00\x01\"}]";
  // Never closed, so a parser meets 20000 open levels and then the end of the input.
  const std::string deep_array = std::string(20000, '[');
  const std::string deep_object = [] {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += R"({"a":)";
    return text;
  }();
  // 1e999 is beyond the range of a double, and 18446744073709551616 is 2^64, one more than an
  // unsigned 64-bit integer can hold. The last entries are invalid text, a real list cut after 200
  // bytes and an empty body.
  const std::string bodies[] = {
      deep_array,
      "[" + deep_array,
      deep_object,
      R"([{"uId":1e999,"uin":99999999999999999999999999,"money":-1e400,"exp":"99999999999999999999"}])",
      R"({"user":{"uId":1e999,"uinLogin":-99999999999999999999},"farmlandStatus":[{"a":1e300,"q":1e300}]})",
      R"([{"code":1e999,"farmlandIndex":1e999,"status":{"cId":1e999,"harvestTimes":-1e999}}])",
      R"({"code":1,"cId":1e999,"farmlandIndex":18446744073709551616})",
      std::string(bad_text, sizeof bad_text - 1),
      std::string(fixture("friendlist.resp.body"), 0, 200),
      "",
  };
  const auto gzip_head = std::string("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n");
  const auto plain_head = std::string("HTTP/1.1 200 OK\r\n");
  // Each pair names a recorded request head and its body.
  const char* requests[][2] = {
      {"friendlist_qzone.requ", ""},       {"farm_index_friend.requ", ""}, {"farm_index_own.requ", ""},
      {"harvest.requ", "harvest.requ.body"}, {"planting.requ", "planting.requ.body"},
  };
  for (const auto& body : bodies) {
    for (const auto& r : requests) {
      capture(recorded_request(r[0], r[1]), response_from(plain_head, body));
      // Not gzip at all, and gzip cut short.
      capture(recorded_request(r[0], r[1]), response_from(gzip_head, body));
      // Half of the packed bytes keeps a valid gzip start but loses the trailer, so decompression
      // begins normally and then runs out of input.
      const std::string packed = gzipped(body);
      capture(recorded_request(r[0], r[1]), response_from(gzip_head, packed.substr(0, packed.size() / 2)));
    }
  }
  // The lists still work afterwards.
  capture(recorded_request("friendlist_qzone.requ"), recorded_response("friendlist.resp", "friendlist.resp.body"));
  // This uid is larger than a signed 32-bit integer can hold, so the row also shows that ids are
  // not narrowed on the way to the store.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info WHERE uid = 4000000007"), 1);
}

TEST_F(tarvin_catch_test, friend_list_rows_are_saved_in_one_transaction) {
  http_test::shared_lines data_log(log_def::data_log);
  {
    // Released at the end of the scope, before `capture` waits for rules that need the same mutex.
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    // The store fails at the third friend of the list.
    orvia::farm_db().exec_dml(
        "CREATE TRIGGER refuse_13 BEFORE INSERT ON friend_info WHEN NEW.uid = 13 BEGIN SELECT RAISE(ABORT, 'full'); "
        "END");
  }
  capture(recorded_request("friendlist_qzone.requ"), recorded_response("friendlist.resp", "friendlist.resp.body"));
  EXPECT_EQ(data_log.count("farm rule failed: "), 1);
  // None of the list is kept, and the store takes the next exchange.
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM friend_info"), 0);
  capture(recorded_request("farm_index_friend.requ"), recorded_response("farm_index.resp", "farm_index.resp.body"));
  EXPECT_EQ(store_scalar("SELECT count(*) AS v FROM farmland_info"), 3);
  // Still the one failure from the friend list; the trigger watches `friend_info` only, so the
  // farmland rows went in.
  EXPECT_EQ(data_log.count("farm rule failed: "), 1);
}

TEST_F(tarvin_catch_test, closed_store_is_logged_not_thrown) {
  http_test::shared_lines data_log(log_def::data_log);
  {
    // Keeps the rules' thread out of the store while it is being closed.
    std::lock_guard<std::mutex> hold(orvia::farm_store_mutex());
    orvia::farm_db().close();
  }
  capture(recorded_request("farm_index_friend.requ"), recorded_response("farm_index.resp", "farm_index.resp.body"));
  capture(recorded_request("planting.requ", "planting.requ.body"),
          recorded_response("planting.resp", "planting.resp.body"));
  // One line for each capture: the first failure does not stop the second exchange from being
  // tried.
  EXPECT_EQ(data_log.count("farm rule failed: "), 2);
}

TEST_F(tarvin_catch_test, farmkey_file_that_cannot_be_written_is_logged_without_its_content) {
  http_test::shared_lines data_log(log_def::data_log);
  // The path is expected to end in a separator, as the file name is appended to it directly below.
  const std::string folder = browser_test::narrow(orvia::tarvin_env::ins()->account_folder());
  // A folder where the file should be: the replacement cannot take its name.
  std::filesystem::create_directories(folder + "farmkey.data/inside");
  capture(recorded_request("notice_post.requ", "notice_post.requ.body"),
          recorded_response("notice.resp", "notice.resp.body"));
  // The write failure is reported by its own line, and the last check shows that it does not
  // surface as a failed rule.
  EXPECT_EQ(data_log.count("farmkey.data not written"), 1);
  // A piece of the content that must not be written out; the log may name the file but not quote
  // it.
  EXPECT_EQ(data_log.count("0f3a9c77be21"), 0);
  EXPECT_EQ(data_log.count("farm rule failed"), 0);
}

}  // namespace
