// The two events of the parser machines.
#pragma once

#include <boost/statechart/event.hpp>
#include <boost/system/error_code.hpp>

namespace http {

// Analyse what is buffered; the parse states react to it.
struct ana_evt : boost::statechart::event<ana_evt> {};

struct event_base {};

// A read or a write has completed: its error and the number of bytes moved.
struct io_over_evt : boost::statechart::event<io_over_evt>, event_base {
  io_over_evt() : bytes(0) {}
  io_over_evt(const boost::system::error_code& e, unsigned n) : error(e), bytes(n) {}
  boost::system::error_code error;
  unsigned bytes;
};

}  // namespace http
