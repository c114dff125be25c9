/*
 * Converts text one code point or one 16-bit unit at a time. The UTF-8 paths share two primitives:
 * decode_utf8 reads a code point and moves the index on by at least one byte, and put_utf8 writes
 * one into a caller's small buffer. Since both turn bad values into U+FFFD, the loops around them
 * need no error path. The UTF-16 conversions do their own surrogate arithmetic, while the two
 * byte-order functions only split and join units and let lone surrogates through.
 */
#include "platform/text.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Writes the UTF-8 form of c at p (room for 4 bytes) and returns the end.
char* put_utf8(char* p, char32_t c) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
  if (c > 0x10FFFF || is_surrogate(c)) c = kReplacement;
  // Example: U+20AC takes the third branch and becomes E2 82 AC.
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

// Decodes one code point starting at s[i] and advances i past it. An invalid
// lead byte, a truncated or overlong sequence, or an encoded surrogate
// consumes one byte and yields U+FFFD.
char32_t decode_utf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t c = 0;
  // The smallest value that needs this length. It exposes overlong forms: C0 AF decodes to 0x2F,
  // below 0x80, and is refused.
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Tested before any continuation byte is read. Only the lead byte is skipped, so the rest is
  // decoded afresh: a text ending in E2 82 gives two U+FFFD.
  if (i + length > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || is_surrogate(c)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return c;
}

}  // namespace

std::wstring utf8_to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out.push_back(static_cast<wchar_t>(decode_utf8(utf8, i)));
  return out;
}

void append_utf8(std::string& out, std::wstring_view wide) {
  // Log lines and paths are mostly ASCII: bytes gather in a small buffer and
  // reach `out` a block at a time, not with a capacity test per character.
  char block[128];
  size_t used = 0;
  for (wchar_t w : wide) {
    // put_utf8 may write four bytes: with 124 used they still fit, with 125 the block is flushed
    // first.
    if (used > sizeof block - 4) {
      out.append(block, used);
      used = 0;
    }
    const auto c = static_cast<char32_t>(w);
    if (c < 0x80) {
      block[used++] = static_cast<char>(c);
    } else {
      used = static_cast<size_t>(put_utf8(block + used, c) - block);
    }
  }
  out.append(block, used);
}

void append_valid_utf8(std::string& out, std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t start = i;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
    out.append(utf8.data() + start, i - start);
    if (i == utf8.size()) break;
    char bytes[4];
    // utf8[i] is 0x80 or above here; decode_utf8 moves i past it, so the outer loop makes
    // progress.
    out.append(bytes, put_utf8(bytes, decode_utf8(utf8, i)));
  }
}

void append_code_point(std::string& out, char32_t code_point) {
  char bytes[4];
  out.append(bytes, put_utf8(bytes, code_point));
}

std::string wide_to_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  append_utf8(out, wide);
  return out;
}

std::u16string wide_to_utf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    auto c = static_cast<char32_t>(w);
    if (c > 0x10FFFF || is_surrogate(c)) c = kReplacement;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Example: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
      // 0x200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::wstring utf16_to_wide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    // A high unit counts only with a low one right after it, and the pair is consumed together:
    // D83D DE00 gives U+1F600. Either half alone falls to the next branch.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(kReplacement));
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

std::string utf16_to_le_bytes(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t u : utf16) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::u16string le_bytes_to_utf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Without the unsigned casts a byte such as AC could be sign-extended and overwrite the high
    // byte; AC 20 must give 0x20AC.
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

}  // namespace platform
