// The base64 codec of the notice store (and the farm store): RFC 4648, the
// standard alphabet with "=" padding, no line breaks. Independent of the
// password cipher's base64, which breaks lines.
// Thread-safe: no state.
#pragma once

#include <string>

namespace orvia {

// The base64 text of the bytes of `data`; "" for "".
std::string base64_encode(const std::string& data);

// The bytes that `text` encodes: three per group of four characters, less
// one when the text ends in "=" and one more when it ends in "==". The empty
// text and a text whose length is not a multiple of four give "". A
// character outside the alphabet counts as 0, as "=" does: the store only
// decodes what it encoded itself.
std::string base64_decode(std::string text);

}  // namespace orvia
