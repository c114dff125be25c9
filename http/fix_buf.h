// The captured body of a request or a response: a fixed buffer of 32768
// bytes, zeroed at creation, with a write position that starts at its first
// byte. Held by boost::shared_ptr as the `body` of a record. Not copyable;
// not thread-safe (the proxy's I/O thread fills it, the capture strategy
// reads it afterwards).
#pragma once

#include <cstddef>
#include <iterator>

namespace http {

class fix_buf_t {
 public:
  static constexpr std::size_t capacity = 32768;

  fix_buf_t() : buf_(), pos_(buf_) {}
  fix_buf_t(const fix_buf_t&) = delete;
  fix_buf_t& operator=(const fix_buf_t&) = delete;

  // Copies the bytes of [from, to) at the write position and advances it.
  // A range longer than the free space is refused whole: nothing is copied
  // and the result is false.
  template <class It>
  bool put(It from, It to) {
    const std::size_t n = static_cast<std::size_t>(std::distance(from, to));
    if (n > free_space()) return false;
    for (; from != to; ++from) *pos_++ = *from;
    return true;
  }

  const char* data() const { return buf_; }
  std::size_t size() const { return static_cast<std::size_t>(pos_ - buf_); }
  std::size_t free_space() const { return capacity - size(); }

 private:
  char buf_[capacity];
  char* pos_;  // the write position, inside buf_ or at its end
};

}  // namespace http
