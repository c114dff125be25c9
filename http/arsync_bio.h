// An asynchronous byte channel: one side of an exchange (a socket, a cache
// layer, a test's script). The parser machines read and write only through
// channels, so what a machine does depends on the bytes alone, never on how
// the reads cut them.
//
// Contract of read and write: they return before the handler runs; the
// handler is called later, once, from the I/O service's loop, with the error
// and the number of bytes moved. The buffer must stay valid until then.
#pragma once

#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

#include "http/walle_events.h"

namespace http {

typedef boost::function<void(const io_over_evt&)> io_handler;

class arsync_bio {
 public:
  virtual ~arsync_bio() = default;
  // Reads at most `length` bytes into `data` (a single read may bring fewer).
  virtual void read(char* data, unsigned length, io_handler handler) = 0;
  // Writes exactly the `length` bytes at `data`.
  virtual void write(const char* data, unsigned length, io_handler handler) = 0;
  // True once the channel has decided to answer the exchange's reads itself
  // (a cache or the interceptor), so nothing of the reply waits on the
  // network. Wrapping channels that pass reads on ask their inner channel.
  virtual bool answers_locally() const { return false; }
  // The bytes written from now on may be held back and sent together with
  // later ones; whatever is held goes out when the channel's socket is shut
  // down, at the latest. Only for a reply that is wholly at hand: a reply
  // fed by the network would wait for its next block. Wrapping channels pass
  // it on.
  virtual void batch_writes() {}
  // Keeps the exchange's error; wrapping channels pass it on.
  virtual void set_error(int value, const boost::system::error_category* category) {
    error_ = boost::system::error_code(value, *category);
  }
  const boost::system::error_code& error() const { return error_; }

 private:
  boost::system::error_code error_;  // success at construction
};

}  // namespace http
