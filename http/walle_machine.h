// The machine half that the request and the response machine share: the
// guarded handler of every read and write, the analysis loop, the guarded
// start and the capture of body bytes. Derived is the machine, Record its
// record, Initial its outermost state.
//
// A handler never runs inside the step that started its read or write: a
// channel that completes at once has its event posted to the I/O service.
// An analysis event that no state takes stops the machine with stalled of
// http_error rather than coming back for ever.
//
// No exception leaves a handler or start: one raised while an event is
// processed (a parse check, a number that does not convert, a completion
// that throws) is logged on the main log by
// orvia::err_hander::call_proc, and the machine stops with the code
// parse_failed of http_error. When the exception came out of the completion
// itself, the completion is thereby called a second time.
//
// The states are built anew at every read and write, so they (and the
// machine's state lists and history) come from state_allocator, which
// recycles their blocks instead of going to the heap each time.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/statechart/state_machine.hpp>

#include "common/err_hander.h"
#include "http/http_error.h"
#include "http/state_allocator.h"
#include "http/walle_base.h"
#include "platform/context/xlogger.h"

namespace http {

// The allocator of every machine's states.
typedef state_allocator<boost::statechart::none> walle_allocator;

template <class Derived, class Record, class Initial>
class walle_machine : public boost::statechart::state_machine<Derived, Initial, walle_allocator>, public walle_base {
 public:
  typedef Record record_t;

  explicit walle_machine(boost::asio::io_service& io) : walle_base(io) {}

  // The handler given to every read and write.
  void on_io_over(const io_over_evt& event) {
    if (_stepping) {
      // A channel completed inside the call that started it, while a state
      // is being entered: the event waits for its own turn of the loop, as
      // if it had come from the network.
      const io_over_evt later = event;
      boost::asio::post(_io, [this, later] { on_io_over(later); });
      return;
    }
    // The event outlives the guarded call; taking it by reference keeps the
    // guarded function small enough to need no allocation.
    const io_over_evt* in = &event;
    if (!orvia::err_hander::call_proc([this, in] { process_io(*in); }, log_ins(log_def::main_log))) fail();
  }

  // Delivers the completed I/O to the machine, then analyses what it brought.
  void process_io(io_over_evt event) {
    const stepping step(_stepping);
    _waiting = false;
    this->process_event(event);
    analyse();
  }

  // Processes analysis events until the machine waits for I/O, stopped or
  // finished. An event that no state takes would come back for ever: the
  // machine stops with stalled of http_error instead.
  void analyse() {
    while (!_finished && !_waiting) {
      _unconsumed = false;
      this->process_event(ana_evt());
      if (_unconsumed && !_finished && !_waiting) {
        XLOG_ERR(log_ins(log_def::main_log)) << " no state takes the analysis event ";
        stop(make_http_error(stalled));
        return;
      }
    }
  }

  // Called by the state machine for an event that no active state took.
  void unconsumed_event(const boost::statechart::event_base&) { _unconsumed = true; }

  // Captures [from, to) into the record's body when the exchange is captured.
  void keep_body(pos_t from, pos_t to) { keep_into(_result->body, from, to); }

  // The handler every I/O of this machine completes to.
  io_handler handler() {
    return [this](const io_over_evt& event) { on_io_over(event); };
  }

  boost::shared_ptr<Record> _result;

 protected:
  ~walle_machine() { this->terminate(); }

  // Stores what start is given; Derived's start logs in between.
  void take(io_function reader, io_function writer, completion_function completion) {
    _reader = std::move(reader);
    _writer = std::move(writer);
    _completion = std::move(completion);
  }

  // Enters the outermost state afresh and analyses what is buffered.
  void run() {
    if (!orvia::err_hander::call_proc(
            [this] {
              const stepping step(_stepping);
              this->initiate();
              analyse();
            },
            log_ins(log_def::main_log))) {
      fail();
    }
  }

 private:
  void fail() {
    try {
      stop(make_http_error(parse_failed));
    } catch (...) {
      XLOG_ERR(log_ins(log_def::main_log)) << " completion failed after a parse failure ";
    }
  }

  // Marks the machine busy with a step for as long as it lives.
  struct stepping {
    explicit stepping(bool& flag) : flag_(flag), outer_(flag) { flag_ = true; }
    ~stepping() { flag_ = outer_; }
    bool& flag_;
    bool outer_;
  };

  typedef walle_base::pos_t pos_t;
  bool _stepping = false;    // a step (start or an I/O's handler) is running
  bool _unconsumed = false;  // the last event reached no state
};

}  // namespace http
