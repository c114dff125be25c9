// The publisher check of a cube library: a detached Ed25519 signature (64
// raw bytes, as `openssl pkeyutl -sign -rawin` writes it) in the file beside
// the library, named after it with ".sig" appended, verified against the
// publisher keys the platform trusts (the check itself is
// platform/signature.h, shared with the updater's installer check).
//
// The trusted keys are the setting "cube_publisher_keys": raw 32-byte
// Ed25519 public keys in base64, separated by blanks, commas or line ends.
// Its default is empty: no key is trusted until one is configured.
//
// Thread-safe: no state; the setting is read afresh on every call.
#pragma once

#include <string>
#include <vector>

namespace orvia {

// The keys of the setting text `text`, each 32 bytes; a piece that does not
// decode to 32 bytes is left out (and named in `rejected` when given).
CULMETH_API std::vector<std::string> parse_publisher_keys(const std::string& text,
                                                          std::vector<std::string>* rejected = nullptr);

// The keys of the setting "cube_publisher_keys".
CULMETH_API std::vector<std::string> trusted_publisher_keys();

// True when `signature` (64 bytes) is a valid Ed25519 signature of
// `message` by one of `keys`.
CULMETH_API bool ed25519_signed_by_any(const std::string& message, const std::string& signature,
                                       const std::vector<std::string>& keys);

// Checks the library at `library_path` (UTF-8) against the file
// `library_path` + ".sig" and the trusted keys. "" when the signature is
// valid; otherwise the reason ("no signature file ...", "no trusted
// publisher key is configured", "the signature of ... is not valid").
CULMETH_API std::string check_cube_signature(const std::string& library_path);

}  // namespace orvia
