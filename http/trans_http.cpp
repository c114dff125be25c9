#include "http/trans_http.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include "common/err_hander.h"
#include "http/headers.h"
#include "http/http_error.h"
#include "http/refusal.h"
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
        remote->write(data, n, [this, h](const io_over_evt& e) {
          if (e.error) upstream_failed_ = true;
          h(e);
        });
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
    refuse_then_done(error, false);
    return;
  }
  watched_ = &resp_walle_;
  // A reply from a cache is at hand whole: its blocks may leave together,
  // with the connection's closing segment.
  if (remote_->answers_locally()) local_->batch_writes();
  arsync_bio* local = local_;
  arsync_bio* remote = remote_;
  unsigned long long* to_client = &to_client_;
  resp_walle_.start([remote](char* data, unsigned n, io_handler h) { remote->read(data, n, std::move(h)); },
                    [local, to_client](char* data, unsigned n, io_handler h) {
                      *to_client += n;
                      local->write(data, n, std::move(h));
                    },
                    resp_,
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
  refuse_then_done(error, true);
}

bool trans_http::client_done_sending() {
  return requ_walle_.finished() && !requ_walle_.has_unparsed() && has_connection_option(requ_->headers, "close");
}

void trans_http::refuse_then_done(const boost::system::error_code& error, bool response_phase) {
  bool answer = false;
  refusal kind = refusal::bad_request;
  const bool own = error.category() == http_category();
  const bool refused = own && (error.value() == parse_failed || error.value() == head_too_long ||
                               error.value() == refused_target);
  // Closed from outside (the sweep, the server's stop): the sockets are
  // gone already.
  const bool closing = error == boost::asio::error::operation_aborted || (own && error.value() == timeout);
  if (!error || closing) {
  } else if (response_phase) {
    // Nothing of a reply reached the client: the upstream's reply could not
    // be framed, or the upstream ended or failed before giving one.
    if (to_client_ == 0) {
      answer = true;
      kind = refusal::bad_reply;
    }
  } else if (own && error.value() == not_carried) {
    answer = true;
    kind = refusal::not_carried;
  } else if (refused) {
    answer = true;
    kind = refusal::bad_request;
  } else if (upstream_failed_) {
    answer = true;
    kind = refusal::unreachable;
  }
  if (!answer) {
    post_done(error);
    return;
  }
  XLOG_ERR(log_ins(log_def::main_log)) << "answered " << refusal_status(kind) << " : " << error.message();
  // Whatever a storing layer began for this exchange is not kept.
  local_->set_error(error.value(), &error.category());
  refusal_ = refusal_reply(kind, requ_->target_host(), requ_->method == "HEAD");
  local_->write(refusal_.data(), static_cast<unsigned>(refusal_.size()),
                [this, error](const io_over_evt&) { post_done(error); });
}

}  // namespace http
