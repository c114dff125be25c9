// The frames that carry window messages over an endpoint's socket, and the
// reader that cuts them out of a byte stream. The layout is in
// doc/window_messages.md.
//
// Thread-safe: no state beyond the reader object, which one thread owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winmsg/window_types.h"

namespace platform {

enum class frame_kind : std::uint8_t {
  post = 1,       // a posted message; no answer
  send = 2,       // a sent message; answered by a reply of the same sequence
  reply = 3,      // the handler's result in `lparam`
  no_window = 4,  // the answer to a send whose window does not exist
};

struct message_frame {
  frame_kind kind = frame_kind::post;
  std::uint32_t window = 0;  // the target's local id (post and send)
  UINT message = 0;
  std::uint64_t sequence = 0;  // matches a reply to its send
  WPARAM wparam = 0;
  LPARAM lparam = 0;           // for WM_COPYDATA: not used; for a reply: the result
  std::uint64_t copy_code = 0; // WM_COPYDATA's dwData
  std::string payload;         // WM_COPYDATA's bytes
};

// The fixed part after the length field, and the largest payload accepted.
constexpr std::size_t frame_fixed_size = 44;
constexpr std::size_t frame_max_payload = 16u << 20;

// Appends the frame's bytes to `out`.
void encode_frame(const message_frame& frame, std::string& out);

// Cuts whole frames out of the bytes it is fed, however they are split.
class frame_reader {
 public:
  enum result_t { need_more, frame_ready, bad_input };

  // Adds bytes read from the socket.
  void feed(std::string_view bytes) { buffer_.append(bytes.data(), bytes.size()); }
  // Takes the next whole frame into `frame`. bad_input (a length outside the
  // limits, an unknown kind, reserved bytes not zero) is final: the
  // connection is to be dropped.
  result_t next(message_frame& frame);
  // Bytes fed and not yet taken.
  std::size_t buffered() const { return buffer_.size() - consumed_; }
  // Why the last bad_input was given.
  const std::string& error() const { return error_; }

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;
  std::string error_;
};

}  // namespace platform
