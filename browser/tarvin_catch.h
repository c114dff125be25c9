// The browser's capture strategy: wants every exchange whose request target
// contains "/cgi-bin/" and offers it to each farm rule in list order; every
// rule whose match passes handles it.
//
// The rules run on a thread of the strategy's own, not on the proxy's I/O
// thread: proc_catch only hands the exchange over, so a list being parsed
// and saved (and SQLite waiting for the disk) never holds up the other
// exchanges of the page. Exchanges are handled one at a time, in the order
// they were handed over. At most `queue_limit` wait: beyond that proc_catch
// waits for the oldest to be handled, so a proxy that takes lists faster
// than the store saves them slows down to the store's pace instead of
// piling them up. Exchanges still waiting when the proxy has stopped are
// handled before finish() returns, and the rules' thread ends there (the
// owner calls it while the process's tables and store still stand; the
// destructor does it when nobody did).
//
// A gzip or x-gzip reply (Content-Encoding) is undone first, with the
// capture strategies' bounded helper (http::qq_fram_catch::gunzip); the
// rules see at most the first fix_buf_t::capacity bytes of it, as they
// would of a plain reply, and the friend-list rule's repair keeps the whole
// friends of a cut text.
//
// Nothing leaves proc_catch or the rules' thread: a rule that throws (a farm
// store failure, a reply that cannot be undone) is logged on the data log
// (kind 5) at error level, the remaining rules of that exchange are skipped
// and the next exchange is handled as usual.
//
// Thread-safety: cacu_need and proc_catch are called on the proxy's I/O
// thread; wait_handled may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "browser/catch_rule.h"
#include "http/catch_stg.h"

namespace orvia {

class tarvin_catch : public http::catch_stg {
 public:
  static constexpr std::size_t kDefaultQueueLimit = 64;

  // Keeps its own copy of `rules` (the rules themselves are shared) and
  // starts the rules' thread.
  explicit tarvin_catch(catch_rule_list rules, std::size_t queue_limit = kDefaultQueueLimit);
  // finish().
  ~tarvin_catch() override;
  tarvin_catch(const tarvin_catch&) = delete;
  tarvin_catch& operator=(const tarvin_catch&) = delete;

  // True when the target contains "/cgi-bin/"; writes "catch data: " and
  // the target on the data log at info level then.
  bool cacu_need(boost::shared_ptr<http::request> requ) override;
  // Asks cacu_need again (a target it refuses gets an error line, and no
  // rule runs), then hands the exchange to the rules' thread.
  void proc_catch(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;

  // Handles the exchanges still waiting, then ends the rules' thread; logs
  // how many were left on the data log (kind 5) at info level. Once the
  // proxy has stopped; a second call does nothing. An exchange handed over
  // after it is not handled (logged at error level).
  void finish() override;

  // Returns when every exchange handed over before the call has been
  // handled by the rules.
  void wait_handled();

  // `resp` itself, or for a gzip or x-gzip reply a copy whose body holds the
  // undone bytes (at most fix_buf_t::capacity of them). Throws the
  // decompressor's error when nothing of the body can be undone.
  static boost::shared_ptr<http::response> plain_reply(const boost::shared_ptr<http::response>& resp);

 private:
  typedef std::pair<boost::shared_ptr<http::request>, boost::shared_ptr<http::response>> exchange;

  // The rules over one exchange; logs what they throw.
  void run_rules(const exchange& one);
  // The rules' thread: takes the exchanges in order until the strategy goes.
  void handle_exchanges();

  catch_rule_list rules_;
  const std::size_t queue_limit_;
  std::mutex mutex_;  // guards waiting_, handed_, handled_ and stopping_
  std::mutex finish_mutex_;  // one finish() at a time joins the rules' thread
  std::condition_variable changed_;
  std::deque<exchange> waiting_;
  std::uint64_t handed_ = 0;   // exchanges handed over so far
  std::uint64_t handled_ = 0;  // of them, those the rules are done with
  bool stopping_ = false;
  std::thread rules_thread_;  // last: starts once the rest is made
};

}  // namespace orvia
