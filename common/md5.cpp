/*
 * Computes MD5 as a stream: update() cuts the input into 64-byte blocks and transform() folds each
 * into the four words of state_, while up to 63 left-over bytes wait in buffer_. The bit count in
 * count_ also says how full buffer_ is, so the two must change together. digest() pads and
 * finishes copies, then keeps the result in digest_, which finished_ marks as current until bytes
 * are added or reset() runs.
 */
#include "common/md5.h"

#include <cstring>

namespace orvia {
namespace {

// Words are little-endian in MD5; read and write them byte by byte so the
// code is right on any machine (the compiler turns these into plain loads
// and stores where it can).
inline std::uint32_t load_le32(const std::uint8_t* p) {
  // Each byte is widened before its shift: a plain byte would promote to int, and shifting one of
  // 0x80 or more by 24 would reach the sign bit. Bytes 01 02 03 04 give 0x04030201.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store_le32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// `s` must lie between 1 and 31, since a shift by 32 is undefined; the steps pass 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The four round functions, in forms that need one operation less than the
// ones RFC 1321 writes (same truth tables).
inline std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
// Equals f(z, x, y): where a bit of z is set the result takes x, elsewhere y.
inline std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t i(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Expands to two statements, the last without its semicolon, so it cannot be the body of an
// unbraced if or loop.
#define MD5_STEP(fn, a, b, c, d, x, s, t) \
  a += fn(b, c, d) + (x) + (t);           \
  a = rotl(a, s) + b

// The standard's start values; stored low byte first they read 01 23 45 67 89 ab and so on.
void fill_initial_state(std::uint32_t state[4]) {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
}

}  // namespace

md5::md5() { reset(); }

md5::md5(const void* data, std::size_t length) : md5() { update(data, length); }

md5::md5(const std::string& text) : md5() { update_string(text); }

md5::md5(std::ifstream& in) : md5() { update_stream(in); }

void md5::reset() {
  fill_initial_state(state_);
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(digest_, 0, sizeof digest_);
  // Without this, digest() would hand out the zeroed digest_ instead of computing the digest of no
  // bytes.
  finished_ = false;
}

void md5::transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks) {
  // The working words carry over from block to block and are written back once after the loop.
  // With zero blocks the state stays unchanged, which update() relies on for short input.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = load_le32(data + 4 * k);
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    // Instead of moving the four words along after each step, the calls rotate the argument order,
    // so every step depends on the one before and none may be reordered. This round takes the
    // block's words in sequence.
    MD5_STEP(f, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(f, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(f, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(f, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(f, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(f, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(f, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(f, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(f, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(f, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(f, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(f, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(f, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(f, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(f, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(f, b, c, d, a, x[15], 22, 0x49b40821);

    // Word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0.
    MD5_STEP(g, a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP(g, d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP(g, c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP(g, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP(g, a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP(g, d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP(g, c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP(g, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP(g, a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP(g, d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP(g, c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP(g, b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP(g, a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP(g, d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP(g, c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP(g, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Starts at 5 and advances by 3: 5, 8, 11, 14, 1.
    MD5_STEP(h, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(h, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(h, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(h, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(h, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(h, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(h, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(h, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(h, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(h, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(h, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(h, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(h, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(h, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(h, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(h, b, c, d, a, x[2], 23, 0xc4ac5665);

    // Starts at 0 and advances by 7: 0, 7, 14, 5.
    MD5_STEP(i, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(i, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(i, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(i, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(i, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(i, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(i, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(i, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(i, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(i, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(i, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(i, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(i, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(i, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(i, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(i, b, c, d, a, x[9], 21, 0xeb86d391);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP

void md5::update(const void* data, std::size_t length) {
  if (length == 0) return;  // nothing changes, and data may be null
  finished_ = false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Must be read before the count grows. The low word is enough because 2^32 bits is a whole
  // number of blocks; after 70 bytes it holds 560, giving 70 & 63 = 6.
  std::size_t used = (count_[0] >> 3) & 63;
  // Bit count modulo 2^64, as RFC 1321 keeps it.
  const std::uint64_t bits = (static_cast<std::uint64_t>(count_[1]) << 32 | count_[0]) + (std::uint64_t{length} << 3);
  count_[0] = static_cast<std::uint32_t>(bits);
  count_[1] = static_cast<std::uint32_t>(bits >> 32);

  if (used > 0) {
    // Takes only what completes the block: with 60 bytes held and 10 arriving, 4 fill it and 6 go
    // on below.
    const std::size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer_ + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used < 64) return;
    transform(state_, buffer_, 1);
  }
  // Whole blocks straight from the caller's bytes, without copying.
  transform(state_, bytes, length / 64);
  // The buffer is empty by now, so the rest goes to its start: of 150 bytes, 128 were hashed above
  // and 22 are kept.
  std::memcpy(buffer_, bytes + (length & ~std::size_t{63}), length & 63);
}

void md5::update_string(const std::string& text) { update(text.data(), text.size()); }

void md5::update_stream(std::ifstream& in) {
  if (!in) return;
  char block[1024];
  while (in) {
    in.read(block, sizeof block);
    // The last read usually comes up short and fails the stream, yet its bytes count, so gcount()
    // decides: 1500 bytes arrive as 1024 and 476.
    update(block, static_cast<std::size_t>(in.gcount()));
  }
  in.close();
}

// The finishing steps run on copies, so the running digest stays as it was
// and later bytes continue it. (Saving only the state words and the count
// would not do: the padding overwrites the buffered bytes of an incomplete
// block when it spills into a second block.)
const std::uint8_t* md5::digest() {
  if (finished_) return digest_;
  std::uint32_t state[4] = {state_[0], state_[1], state_[2], state_[3]};
  const std::size_t used = (count_[0] >> 3) & 63;
  std::uint8_t tail[128] = {};
  std::memcpy(tail, buffer_, used);
  tail[used] = 0x80;
  // The 0x80 byte and the 8-byte length need 9 free bytes: 55 held bytes still fit one block, 56
  // need a second.
  const std::size_t tail_length = used < 56 ? 64 : 128;
  // The length is that of the message alone, as padding never enters count_.
  store_le32(tail + tail_length - 8, count_[0]);
  store_le32(tail + tail_length - 4, count_[1]);
  transform(state, tail, tail_length / 64);
  for (int k = 0; k < 4; ++k) store_le32(digest_ + 4 * k, state[k]);
  finished_ = true;
  return digest_;
}

std::string md5::to_string() {
  static const char kHex[] = "0123456789abcdef";
  const std::uint8_t* bytes = digest();
  std::string text(32, '0');
  for (int k = 0; k < 16; ++k) {
    text[2 * k] = kHex[bytes[k] >> 4];
    text[2 * k + 1] = kHex[bytes[k] & 0x0F];
  }
  return text;
}

}  // namespace orvia
