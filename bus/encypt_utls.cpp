/*
 * Passes encoding and decoding straight on to an encypt_win object created with each encypt_utls;
 * no text is changed here.
 */
#include "bus/encypt_utls.h"

#include "bus/encypt_win.h"

namespace orvia {

encypt_utls::encypt_utls() : _encypt(std::make_unique<encypt_win>()) {}
encypt_utls::~encypt_utls() = default;

std::wstring encypt_utls::encode(const std::wstring& text) { return _encypt->encode(text); }
std::wstring encypt_utls::decode(const std::wstring& text) { return _encypt->decode(text); }

}  // namespace orvia
