#include "http/trans_http.h"

#include <boost/asio/post.hpp>

#include "common/err_hander.h"
#include "platform/context/xlogger.h"

namespace http {

trans_http::trans_http(boost::asio::io_service& io)
    : requ_walle_(io),
      resp_walle_(io),
      local_(nullptr),
      remote_(nullptr),
      io_(io),
      watched_(&requ_walle_),
      requ_(new request),
      resp_(new response),
      ended_(false),
      succeeded_(false),
      done_posted_(false) {
  step_requ_ = [this](const boost::system::error_code& e) { start_requ(e); };
  step_resp_ = [this](const boost::system::error_code& e) { start_resp(e); };
}

void trans_http::start(arsync_bio* local, arsync_bio* remote, boost::shared_ptr<catch_unit> unit, step_function done) {
  local_ = local;
  remote_ = remote;
  unit_ = std::move(unit);
  done_ = std::move(done);
  post_call(step_requ_, boost::system::error_code());
}

void trans_http::post_call(const step_function& fn, const boost::system::error_code& error) {
  if (error) {
    XLOG_DBG(log_ins(log_def::main_log)) << "http::trans_http::post_call" << error.message();
  }
  step_function call = fn;
  boost::asio::post(io_, [call, error] { call(error); });
}

void trans_http::post_done(const boost::system::error_code& error) {
  if (done_posted_) return;
  done_posted_ = true;
  post_call(done_, error);
}

void trans_http::start_requ(const boost::system::error_code& error) {
  if (error) {
    XLOG_DBG(log_ins(log_def::main_log)) << "http::trans_http::start_requ" << error.message();
    post_done(error);
    return;
  }
  // The request machine stays the watched one through the request phase,
  // so a client that keeps sending is never taken for idle.
  watched_ = &requ_walle_;
  arsync_bio* local = local_;
  arsync_bio* remote = remote_;
  last_requ_io_ = std::chrono::steady_clock::now();
  requ_walle_.start(
      [this, local](char* data, unsigned n, io_handler h) {
        last_requ_io_ = std::chrono::steady_clock::now();
        local->read(data, n, std::move(h));
      },
      [this, remote](char* data, unsigned n, io_handler h) {
        head_sent_ = true;
        last_requ_io_ = std::chrono::steady_clock::now();
        remote->write(data, n, std::move(h));
      },
      requ_,
      [this](const boost::system::error_code& e) {
        requ_over_ = true;
        post_call(step_resp_, e);
      },
      unit_);
}

void trans_http::start_resp(const boost::system::error_code& error) {
  if (error) {
    XLOG_DBG(log_ins(log_def::main_log)) << "http::trans_http::start_resp" << error.message();
    post_done(error);
    return;
  }
  watched_ = &resp_walle_;
  // A reply from a cache is at hand whole: its blocks may leave together,
  // with the connection's closing segment.
  if (remote_->answers_locally()) local_->batch_writes();
  arsync_bio* local = local_;
  arsync_bio* remote = remote_;
  resp_walle_.start([remote](char* data, unsigned n, io_handler h) { remote->read(data, n, std::move(h)); },
                    [local](char* data, unsigned n, io_handler h) { local->write(data, n, std::move(h)); }, resp_,
                    [this](const boost::system::error_code& e) { end_impl(e); }, unit_, requ_);
}

void trans_http::end_impl(const boost::system::error_code& error) {
  // The response machine may end a second time when something after its
  // completion failed; the exchange has ended already then.
  if (ended_) return;
  ended_ = true;
  succeeded_ = !error;
  if (error) {
    XLOG_DBG(log_ins(log_def::main_log)) << "http::trans_http::end_impl" << error.message();
  }
  if (unit_ && unit_->need) {
    boost::shared_ptr<catch_unit> unit = unit_;
    boost::shared_ptr<request> requ = requ_;
    boost::shared_ptr<response> resp = resp_;
    orvia::err_hander::call_proc([unit, requ, resp] { unit->proc_catch(requ, resp); }, log_ins(log_def::main_log));
  }
  post_done(error);
}

}  // namespace http
