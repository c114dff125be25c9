/*
 * Shuffles a 256-entry table under the key, then keeps swapping its entries to draw keystream
 * bytes that are XORed into the data.
 */
#include "platform/crypt_rc4.h"

#include <utility>

namespace platform {

rc4_key::rc4_key(const std::uint8_t* key) {
  constexpr std::size_t kKeyBytes = 16;
  for (std::size_t n = 0; n < state_.size(); ++n) state_[n] = static_cast<std::uint8_t>(n);
  std::uint8_t j = 0;
  for (std::size_t n = 0; n < state_.size(); ++n) {
    // The cast wraps the sum modulo 256, so j stays a valid index into state_.
    j = static_cast<std::uint8_t>(j + state_[n] + key[n % kKeyBytes]);
    std::swap(state_[n], state_[j]);
  }
}

void rc4_key::apply(std::uint8_t* data, std::size_t length) {
  for (std::size_t n = 0; n < length; ++n) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    data[n] ^= state_[static_cast<std::uint8_t>(state_[i_] + state_[j_])];
  }
}

}  // namespace platform
