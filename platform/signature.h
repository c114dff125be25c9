// Detached Ed25519 signatures: what the design's CryptoAPI checks of
// downloaded code become here. A signature is 64 raw bytes (as
// `openssl pkeyutl -sign -rawin` writes it) in a file beside the signed file,
// named after it with ".sig" appended; the trusted keys are raw 32-byte
// public keys, written in settings as base64 separated by blanks, commas or
// line ends.
//
// Thread-safe: no state.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The keys of the setting text `text`, each 32 bytes; a piece that does not
// decode to 32 bytes is left out (and named in `rejected` when given).
std::vector<std::string> parse_ed25519_keys(const std::string& text, std::vector<std::string>* rejected = nullptr);

// True when `signature` (64 bytes) is a valid Ed25519 signature of
// `message` by one of `keys`.
bool ed25519_signed_by_any(const std::string& message, const std::string& signature,
                           const std::vector<std::string>& keys);

// Checks the file at `path` (UTF-8) against the file `path` + ".sig" and
// `keys`. "" when the signature is valid; otherwise the reason ("no trusted
// key is configured", "no signature file ...", "cannot read ...", "the
// signature of ... is not valid").
std::string check_detached_signature(const std::string& path, const std::vector<std::string>& keys);

}  // namespace platform
