/*
 * Moves captured exchanges from the proxy's thread to a single rules thread through a bounded
 * queue. proc_catch fills it and handle_exchanges empties it; they and wait_handled sleep on the
 * same condition variable, so wakes go to all and each waiter tests its own condition. Two running
 * counts let wait_handled wait for a point in the sequence instead of an empty queue. finish sets
 * stopping_, which turns new exchanges away while the queue is drained.
 */
#include "browser/tarvin_catch.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/make_shared.hpp>
#include <exception>

#include "http/qq_fram_catch.h"
#include "platform/context/xlogger.h"

namespace orvia {

// A limit of 0 becomes 1, since with 0 proc_catch could never find room.
tarvin_catch::tarvin_catch(catch_rule_list rules, std::size_t queue_limit)
    : rules_(std::move(rules)),
      queue_limit_(queue_limit > 0 ? queue_limit : 1),
      rules_thread_([this] { handle_exchanges(); }) {}

tarvin_catch::~tarvin_catch() { finish(); }

void tarvin_catch::finish() {
  std::lock_guard<std::mutex> one_at_a_time(finish_mutex_);
  // finish_mutex_ makes a second caller wait for the first join, after which the thread is no
  // longer joinable. Calling this from a rule would make the thread join itself.
  if (!rules_thread_.joinable()) return;
  std::size_t left = 0;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set under mutex_, so a waiter cannot test the old value and then miss the wake.
    stopping_ = true;
    left = waiting_.size();
  }
  XLOG_AT_NAMED(log_ins(log_def::data_log), log_info, "tarvin_catch::finish")
      << "the farm rules handle the " << left << " exchanges still waiting, then end";
  changed_.notify_all();
  rules_thread_.join();
}

bool tarvin_catch::cacu_need(boost::shared_ptr<http::request> requ) {
  // The search is case-sensitive: "/CGI-BIN/" is not wanted.
  if (!boost::algorithm::contains(requ->uri, "/cgi-bin/")) return false;
  XLOG_AT_NAMED(log_ins(log_def::data_log), log_info, "tarvin_catch::cacu_need") << "catch data: " << requ->uri;
  return true;
}

boost::shared_ptr<http::response> tarvin_catch::plain_reply(const boost::shared_ptr<http::response>& resp) {
  // "gzip" also finds "x-gzip".
  if (!resp->body || !boost::algorithm::icontains(resp->get_header("Content-Encoding"), "gzip")) return resp;
  const std::string text = http::qq_fram_catch::gunzip(resp->body->data(), resp->body->size());
  // The copy gets a new body, so the original reply keeps its compressed bytes. Its
  // Content-Encoding header is copied too, so the result must not go through plain_reply again.
  auto plain = boost::make_shared<http::response>(*resp);
  plain->body = boost::make_shared<http::fix_buf_t>();
  const std::size_t kept = std::min(text.size(), http::fix_buf_t::capacity);
  plain->body->put(text.data(), text.data() + kept);
  return plain;
}

void tarvin_catch::proc_catch(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) {
  if (!cacu_need(requ)) {
    XLOG_AT_NAMED(log_ins(log_def::data_log), log_error, "tarvin_catch::proc_catch") << "catch data: " << requ->uri;
    return;
  }
  std::unique_lock<std::mutex> hold(mutex_);
  // With the default limit of 64, one exchange may be in the rules and 64 waiting; the next call
  // blocks until one is taken. stopping_ also ends the wait, so finish leaves no caller stuck.
  changed_.wait(hold, [this] { return stopping_ || waiting_.size() < queue_limit_; });
  if (stopping_) {
    hold.unlock();
    XLOG_AT_NAMED(log_ins(log_def::data_log), log_error, "tarvin_catch::proc_catch")
        << "the farm rules have ended, not handled: " << requ->uri;
    return;
  }
  waiting_.emplace_back(std::move(requ), std::move(resp));
  ++handed_;
  hold.unlock();
  changed_.notify_all();
}

void tarvin_catch::wait_handled() {
  std::unique_lock<std::mutex> hold(mutex_);
  // The target is fixed at entry: with 10 handed over and 7 handled, this returns at 10 even if
  // more arrive meanwhile.
  const std::uint64_t target = handed_;
  changed_.wait(hold, [&] { return handled_ >= target; });
}

void tarvin_catch::run_rules(const exchange& one) {
  const boost::shared_ptr<http::request>& requ = one.first;
  try {
    // Undone once and shared by the rules; inside the try, so a broken body is logged like a
    // failing rule.
    const boost::shared_ptr<http::response> plain = plain_reply(one.second);
    for (const catch_rule::sptr& rule : rules_) {
      if (rule->match(requ)) rule->handle(requ, plain);
    }
  } catch (const std::exception& e) {
    XLOG_AT_NAMED(log_ins(log_def::data_log), log_error, "tarvin_catch::proc_catch")
        << "farm rule failed: " << e.what() << ", " << requ->uri;
  } catch (...) {
    XLOG_AT_NAMED(log_ins(log_def::data_log), log_error, "tarvin_catch::proc_catch")
        << "farm rule failed, " << requ->uri;
  }
}

void tarvin_catch::handle_exchanges() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, and nothing left
    exchange one = std::move(waiting_.front());
    waiting_.pop_front();
    // The rules run without the lock, so proc_catch can go on queueing.
    hold.unlock();
    changed_.notify_all();  // a slot is free
    run_rules(one);
    one = exchange();  // the records go before the count says so
    hold.lock();
    // run_rules lets no exception out, so a failed exchange is counted too and wait_handled does
    // not hang on it.
    ++handled_;
    changed_.notify_all();
  }
}

}  // namespace orvia
