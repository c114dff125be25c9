// One proxied exchange: the request machine reads the client's request
// through the local head and writes it, rewritten, through the remote head;
// then the response machine reads the reply through the remote head and
// passes it to the local head; then a captured exchange goes to the capture
// strategy. Each phase step runs as its own handler on the I/O service.
//
// A phase that ends with an error skips what is left; the response phase's
// end still hands a captured exchange to the strategy (with what was
// parsed). Whatever happens, the strategy's proc_catch runs at most once and
// `done` is posted exactly once, with the error that ended the exchange.
//
// When a phase fails before any byte of a reply went to the client, the
// client is told why before `done` (refusal.h): 400 for a request the
// machine refused (parse error, head too long, refused target), 501 for a
// method the proxy does not carry (not_carried: CONNECT), 502 when
// the upstream side failed in the request phase (name, connect, write) or
// the response phase ended without a reply the machine could frame. A
// client that went away, and an exchange closed from outside, get nothing.
//
// Owned by the connection state; the heads are borrowed from it and must
// outlive the exchange. I/O thread only.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <string>

#include "http/arsync_bio.h"
#include "http/catch_unit.h"
#include "http/requ_walle.h"
#include "http/resp_walle.h"

namespace http {

typedef boost::function<void(const boost::system::error_code&)> step_function;

class trans_http {
 public:
  explicit trans_http(boost::asio::io_service& io);
  trans_http(const trans_http&) = delete;
  trans_http& operator=(const trans_http&) = delete;

  // Keeps the heads, the capture record and `done`, and posts the request
  // phase.
  void start(arsync_bio* local, arsync_bio* remote, boost::shared_ptr<catch_unit> unit, step_function done);
  // Posts fn(error) to the I/O service (never calls it directly); logs a set
  // error first.
  void post_call(const step_function& fn, const boost::system::error_code& error);

  void start_requ(const boost::system::error_code& error);
  void start_resp(const boost::system::error_code& error);
  void end_impl(const boost::system::error_code& error);

  // The machine the connection manager's sweep looks at: the request machine
  // until the response phase starts, then the response machine.
  walle_base* watched_machine() { return watched_; }

  // True once the exchange has ended without error: the whole response went
  // to the client.
  bool succeeded() const { return succeeded_; }

  // What the request phase has done, for the connection's time bounds: the
  // head has gone towards the upstream side (the machine's first write),
  // when the machine last started a read or write, and whether the phase
  // has ended.
  bool head_sent() const { return head_sent_; }
  std::chrono::steady_clock::time_point last_request_io() const { return last_requ_io_; }
  bool request_over() const { return requ_over_; }

  // True when the client has promised to send nothing more on this
  // connection and kept its word so far: its request carried the "close"
  // connection option (RFC 9112 9.6) and the request machine read it to its
  // end with no byte after it. What may still wait in the socket is the
  // caller's to check.
  bool client_done_sending();

  const boost::shared_ptr<request>& requ() const { return requ_; }
  const boost::shared_ptr<response>& resp() const { return resp_; }

 private:
  void post_done(const boost::system::error_code& error);
  // Writes the refusal that `error` calls for, if any, then posts done.
  void refuse_then_done(const boost::system::error_code& error, bool response_phase);

  requ::requ_walle requ_walle_;
  resp::resp_walle resp_walle_;
  arsync_bio* local_;
  arsync_bio* remote_;
  boost::shared_ptr<catch_unit> unit_;
  boost::asio::io_service& io_;
  step_function step_requ_;
  step_function step_resp_;
  step_function done_;
  walle_base* watched_;
  boost::shared_ptr<request> requ_;
  boost::shared_ptr<response> resp_;
  bool ended_;        // end_impl has run
  bool succeeded_;    // end_impl ran without error
  bool done_posted_;  // done is on its way
  bool head_sent_ = false;
  bool requ_over_ = false;
  std::chrono::steady_clock::time_point last_requ_io_;
  bool upstream_failed_ = false;  // a write upstream failed in the request phase
  unsigned long long to_client_ = 0;  // bytes of the reply handed to the local head
  std::string refusal_;  // the refusal being written
};

}  // namespace http
