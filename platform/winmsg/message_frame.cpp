/*
 * Turns message frames into bytes and cuts them back out of a stream. Encoding and decoding mirror
 * each other: `put` and `get` fix the byte order by shifting, and the offsets read in `next`
 * follow the order of the `put` calls in `encode_frame`, so a layout change has to be made on both
 * sides. The reader parses from `consumed_` onward and moves that mark only when a whole frame has
 * been taken.
 */
#include "platform/winmsg/message_frame.h"

#include <cstring>

namespace platform {
namespace {

// Frame layout, little-endian:
//   u32 length of what follows (44 + payload size)
//   u8 kind, u8[3] zero
//   u32 window local id, u32 message, u64 sequence
//   u64 wparam, i64 lparam, u64 copy-data code
//   payload bytes
template <typename T>
void put(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
}

template <typename T>
T get(const char* at) {
  std::uint64_t value = 0;
  // Goes through unsigned char first: where char is signed, a byte of 0xFF would otherwise
  // sign-extend and set all the higher bits.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return static_cast<T>(value);
}

}  // namespace

void encode_frame(const message_frame& frame, std::string& out) {
  out.reserve(out.size() + 4 + frame_fixed_size + frame.payload.size());
  put<std::uint32_t>(out, static_cast<std::uint32_t>(frame_fixed_size + frame.payload.size()));
  put<std::uint8_t>(out, static_cast<std::uint8_t>(frame.kind));
  put<std::uint8_t>(out, 0);
  put<std::uint16_t>(out, 0);
  put<std::uint32_t>(out, frame.window);
  put<std::uint32_t>(out, frame.message);
  put<std::uint64_t>(out, frame.sequence);
  put<std::uint64_t>(out, frame.wparam);
  put<std::uint64_t>(out, static_cast<std::uint64_t>(frame.lparam));
  put<std::uint64_t>(out, frame.copy_code);
  out.append(frame.payload);
}

frame_reader::result_t frame_reader::next(message_frame& frame) {
  // Nothing clears `error_`, so after one bad frame every later call fails too, even if more bytes
  // are fed.
  if (!error_.empty()) return bad_input;
  const std::size_t available = buffer_.size() - consumed_;
  if (available < 4) return need_more;
  const char* at = buffer_.data() + consumed_;
  const std::uint32_t length = get<std::uint32_t>(at);
  // Tested before the frame is complete, so an oversized length fails at once instead of being
  // buffered for. The first test also keeps the unsigned subtraction from wrapping: 43 is refused,
  // 44 is a frame without payload.
  if (length < frame_fixed_size || length - frame_fixed_size > frame_max_payload) {
    error_ = "frame length " + std::to_string(length) + " out of range";
    return bad_input;
  }
  // `available` still counts the length field. A payload of 10 gives a length of 54, so 58 bytes
  // must be there; until then nothing is consumed.
  if (available - 4 < length) return need_more;
  const std::uint8_t kind = get<std::uint8_t>(at + 4);
  if (kind < static_cast<std::uint8_t>(frame_kind::post) || kind > static_cast<std::uint8_t>(frame_kind::no_window)) {
    error_ = "unknown frame kind " + std::to_string(kind);
    return bad_input;
  }
  if (at[5] != 0 || at[6] != 0 || at[7] != 0) {
    error_ = "reserved frame bytes not zero";
    return bad_input;
  }
  frame.kind = static_cast<frame_kind>(kind);
  frame.window = get<std::uint32_t>(at + 8);
  frame.message = get<std::uint32_t>(at + 12);
  frame.sequence = get<std::uint64_t>(at + 16);
  frame.wparam = get<std::uint64_t>(at + 24);
  frame.lparam = static_cast<LPARAM>(get<std::uint64_t>(at + 32));
  frame.copy_code = get<std::uint64_t>(at + 40);
  // Copied out before the clean-up below, because `at` points into `buffer_`.
  frame.payload.assign(at + 4 + frame_fixed_size, length - frame_fixed_size);
  consumed_ += 4 + length;
  // Keep the buffer from growing without end on a long-lived connection.
  if (consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > 65536 && consumed_ * 2 > buffer_.size()) {
    // Erasing moves the unread tail, so it waits until the tail is shorter than what is dropped:
    // 70000 consumed of 100000 moves 30000 bytes, while 70000 of 200000 stays put.
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  return frame_ready;
}

}  // namespace platform
