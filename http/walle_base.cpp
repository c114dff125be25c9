#include "http/walle_base.h"

#include <algorithm>
#include <cstring>

#include "platform/context/xlogger.h"

namespace http {

namespace {

// The range the input buffer is built from: full, no byte written.
const untouched unbuilt_bytes[walle_base::kInBufCapacity] = {};

}  // namespace

boost::system::error_code success_code() { return boost::system::error_code(0, boost::system::system_category()); }

walle_base::walle_base(boost::asio::io_service& io)
    : _finished(false),
      _eof_seen(false),
      _waiting(false),
      _active(true),
      _read_to_close(false),
      _io(io),
      _in_buf(kInBufCapacity, unbuilt_bytes, unbuilt_bytes + kInBufCapacity),
      _block_total(0),
      _block_parsed(0),
      _chunk_len(0),
      _chunk_transed(0),
      _empty_lines(0),
      _out_len(0) {
  _in_buf.back() = 0;
  _cur_pos = end_mark();
  _procd_pos = end_mark();
}

void walle_base::stop(const boost::system::error_code& error) {
  if (error) {
    XLOG_DBG(log_ins(log_def::main_log)) << error.message();
  }
  _waiting = true;
  if (_completion) _completion(error);
}

void walle_base::wait_io() { _waiting = true; }

bool walle_base::swap_active(bool value) {
  const bool old = _active;
  _active = value;
  return old;
}

unsigned walle_base::read_room() const {
  // The bytes from _procd_pos up to and including the end mark must stay.
  const auto kept = static_cast<std::size_t>(_in_buf.end() - in_buf_t::const_iterator(_procd_pos));
  const std::size_t room = _in_buf.capacity() - kept;
  return static_cast<unsigned>(std::min<std::size_t>(room, kReadSize));
}

void walle_base::append_input(const char* data, unsigned n) {
  _in_buf.back() = data[0];
  // The buffer is always full, so the n oldest bytes give way: read_room()
  // kept the bytes from _procd_pos on out of them. The rest of the data and
  // the new end mark go over those n bytes (one or two block copies, as the
  // range may wrap around the end of the storage), then the buffer's start
  // moves past them, which leaves every other byte and position in place.
  const auto one = _in_buf.array_one();
  const auto two = _in_buf.array_two();
  const std::size_t rest = n - 1;
  const std::size_t first = std::min<std::size_t>(rest, one.second);
  std::memcpy(one.first, data + 1, first);
  if (first < rest) std::memcpy(two.first, data + 1 + first, rest - first);
  if (rest < one.second) {
    one.first[rest] = 0;
  } else {
    two.first[rest - one.second] = 0;
  }
  _in_buf.rotate(_in_buf.begin() + n);
}

void walle_base::copy_out(pos_t from, pos_t to, char* out) {
  const std::size_t begin = static_cast<std::size_t>(from - _in_buf.begin());
  const std::size_t end = static_cast<std::size_t>(to - _in_buf.begin());
  if (end <= begin) return;
  const auto one = _in_buf.array_one();
  const auto two = _in_buf.array_two();
  std::size_t i = begin;
  if (i < one.second) {
    const std::size_t n = std::min(end, one.second) - i;
    std::memcpy(out, one.first + i, n);
    out += n;
    i += n;
  }
  if (i < end) std::memcpy(out, two.first + (i - one.second), end - i);
}

char* walle_base::contiguous(pos_t from, pos_t to) {
  const std::size_t begin = static_cast<std::size_t>(from - _in_buf.begin());
  const std::size_t end = static_cast<std::size_t>(to - _in_buf.begin());
  const std::size_t first_piece = _in_buf.array_one().second;
  if (begin < first_piece && end > first_piece) return nullptr;
  return &*from;
}

void walle_base::keep_into(boost::shared_ptr<fix_buf_t>& body, pos_t from, pos_t to) {
  if (!_catch_unit || !_catch_unit->need) return;
  if (!body) body.reset(new fix_buf_t);
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(to - from), body->free_space());
  body->put(from, from + static_cast<std::ptrdiff_t>(n));
}

void walle_base::drop_input(pos_t from, pos_t to) {
  const std::ptrdiff_t gap = to - from;
  if (gap <= 0) return;
  for (pos_t p = from; p != _procd_pos;) {
    --p;
    *(p + gap) = *p;
  }
  _procd_pos += gap;
}

}  // namespace http
