// What both parser machines share: the input buffer and its positions, the
// reader, writer and completion the owner hands in, the flags the analysis
// loop and the connection manager look at, and the counters that must
// outlive the states (states are destroyed at every read and write, so
// nothing that has to survive an I/O lives in a state).
//
// Input buffer: a circular buffer of 32768 bytes, full from the start (what
// lies before the first byte read is never looked at), that always ends with
// one 0 byte, the end mark. Appending n bytes overwrites the end mark with
// the first byte and puts the others and a new end mark in place of the n
// oldest bytes. The parseable data is [_cur_pos, end mark); the bytes
// [_procd_pos, _cur_pos) are parsed but not yet passed on. A read never asks
// for more room than the buffer has beside the bytes from _procd_pos on, so
// no byte still needed is overwritten.
//
// One thread (the proxy's I/O thread) runs every step of a machine; no lock.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/circular_buffer.hpp>
#include <boost/function.hpp>
#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <string>
#include <utility>

#include "http/arsync_bio.h"
#include "http/catch_unit.h"
#include "http/fix_buf.h"
#include "http/walle_events.h"

namespace http {

// Starts an asynchronous read of at most `size` bytes into `buffer`, or a
// write of exactly `size` bytes from it (arsync_bio's contract).
typedef boost::function<void(char* buffer, unsigned size, io_handler handler)> io_function;
// Told how the machine ended: a value-0 code when the message was complete.
typedef boost::function<void(const boost::system::error_code&)> completion_function;

// The input buffer's allocator: as std::allocator, except that an element
// built from `untouched` is left as the storage holds it. The buffer is made
// full from a range of them, so no byte is written before a read brings it.
struct untouched {
  operator char() const { return 0; }
};

template <class T>
struct in_buf_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    typedef in_buf_allocator<U> other;
  };
  in_buf_allocator() = default;
  template <class U>
  in_buf_allocator(const in_buf_allocator<U>&) noexcept {}
  template <class U>
  void construct(U*, const untouched&) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class walle_base {
 public:
  typedef boost::circular_buffer<char, in_buf_allocator<char>> in_buf_t;
  typedef in_buf_t::iterator pos_t;

  static constexpr unsigned kInBufCapacity = 32768;
  static constexpr unsigned kReadSize = 8192;

  explicit walle_base(boost::asio::io_service& io);
  virtual ~walle_base() = default;
  walle_base(const walle_base&) = delete;
  walle_base& operator=(const walle_base&) = delete;

  // The machine's end: logs a set error (main log), sets _waiting and calls
  // the completion with `error`.
  void stop(const boost::system::error_code& error);
  // Marks an I/O as outstanding, which ends the analysis loop.
  void wait_io();
  // Stores `value` in _active and answers the old value.
  bool swap_active(bool value);
  // True when parsed bytes wait to be passed on.
  bool has_unprocd() const { return _procd_pos != _cur_pos; }
  // True once the machine has parsed a whole message.
  bool finished() const { return _finished; }
  // True when bytes wait in the input buffer beyond what was parsed (once
  // finished: bytes that came after the message).
  bool has_unparsed() { return _cur_pos != end_mark(); }

  // The end mark's position: the end of the parseable data.
  pos_t end_mark() { return _in_buf.end() - 1; }
  // How many bytes the next read may bring without overwriting a byte from
  // _procd_pos on (at most kReadSize).
  unsigned read_room() const;
  // Appends `n` (at least 1) received bytes before the end mark.
  void append_input(const char* data, unsigned n);
  // Copies the buffered bytes [from, to) to `out` (at most two block copies:
  // the range may wrap around the end of the buffer's storage).
  void copy_out(pos_t from, pos_t to, char* out);
  // The first byte of [from, to) when the range lies in one piece of the
  // buffer's storage (it does not wrap around its end); null otherwise.
  char* contiguous(pos_t from, pos_t to);
  // When the exchange is captured, adds [from, to) to `body` (created on
  // first use), keeping exactly its first fix_buf_t::capacity bytes.
  void keep_into(boost::shared_ptr<fix_buf_t>& body, pos_t from, pos_t to);
  // Takes the bytes [from, to), which lie between _procd_pos and the end
  // mark, out of what will be passed on: the bytes before them move up to
  // close the gap, and _procd_pos with them.
  void drop_input(pos_t from, pos_t to);

  bool _finished;
  bool _eof_seen;       // response machine: the upstream ended its stream
  bool _waiting;        // a read or write is outstanding, or the machine stopped
  bool _active;         // a read or write has completed since the last check
  bool _read_to_close;  // response machine: the body runs until the upstream closes
  boost::asio::io_service& _io;
  completion_function _completion;
  io_function _reader;
  io_function _writer;
  boost::shared_ptr<catch_unit> _catch_unit;
  pos_t _cur_pos;    // first byte not parsed
  pos_t _procd_pos;  // first byte not passed on; at or before _cur_pos
  in_buf_t _in_buf;
  // Counters of the body states: a body of known length (its length and
  // the bytes passed on so far) and the chunk being passed on (its size and
  // the bytes of it, line end included, passed on so far).
  unsigned _block_total;
  unsigned _block_parsed;
  unsigned _chunk_len;
  unsigned _chunk_transed;
  std::string _head_key;  // the name of the header line being read
  unsigned _empty_lines;  // empty lines passed over before start lines
  boost::shared_array<char> _out_block;  // the block being written; empty when none is prepared
  unsigned _out_len;
  char _read_block[kReadSize];  // where a read lands before it is appended
};

// The success code a machine ends with.
boost::system::error_code success_code();

}  // namespace http
