/*
 * Checks a file against a detached Ed25519 signature through OpenSSL. Key text is cut into pieces
 * and decoded to raw 32-byte keys; the file and its signature are read whole into memory, and the
 * keys are tried in turn until one verifies. Failures inside OpenSSL count as no match, so the
 * caller gets either an empty string for success or a reason.
 */
#include "platform/signature.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace platform {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// The decoded bytes of the base64 text `piece`; empty when it is not base64.
std::string decode_base64(const std::string& piece) {
  if (piece.empty() || piece.size() % 4 != 0) return std::string();
  // Four characters make three bytes: a 32-byte key is 44 characters, which decode to 33 bytes,
  // and the single '=' at the end brings that back to 32.
  std::string out(piece.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
  if (n < 0) return std::string();
  std::size_t length = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (piece.size() >= 1 && piece[piece.size() - 1] == '=') --length;
  if (piece.size() >= 2 && piece[piece.size() - 2] == '=') --length;
  out.resize(length);
  return out;
}

bool read_whole(const std::string& path, std::string& out) {
  // Opening at the end makes the first position the file's size; the later seek goes back to the
  // start for reading.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(&out[0], size)) || size == 0;
}

// `key` must be a raw public key, whose length the caller has already checked.
bool verify_one(const std::string& message, const std::string& signature, const std::string& key) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing. It also has no update step, so the
  // whole message goes into one EVP_DigestVerify call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // The result is compared with 1 because errors may be negative, which would count as true in a
  // plain test.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

std::vector<std::string> parse_ed25519_keys(const std::string& text, std::vector<std::string>* rejected) {
  std::vector<std::string> keys;
  std::string piece;
  const auto take = [&] {
    // Separators in a row, as in "a, b", produce no empty piece, so nothing is reported as
    // rejected for them.
    if (piece.empty()) return;
    std::string key = decode_base64(piece);
    if (key.size() == kKeyBytes) {
      keys.push_back(std::move(key));
    } else if (rejected) {
      rejected->push_back(piece);
    }
    piece.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t') {
      take();
    } else {
      piece.push_back(c);
    }
  }
  // The last piece has no separator after it and would otherwise be lost.
  take();
  return keys;
}

bool ed25519_signed_by_any(const std::string& message, const std::string& signature,
                           const std::vector<std::string>& keys) {
  // Any other length cannot be a signature, so no key is tried. An empty key list also ends in
  // false.
  if (signature.size() != kSignatureBytes) return false;
  for (const std::string& key : keys)
    if (key.size() == kKeyBytes && verify_one(message, signature, key)) return true;
  return false;
}

std::string check_detached_signature(const std::string& path, const std::vector<std::string>& keys) {
  // Tested before any file is read, so without keys this reason is given even if the file or its
  // signature is missing.
  if (keys.empty()) return "no trusted key is configured";
  std::string signature;
  if (!read_whole(path + ".sig", signature)) return "no signature file " + path + ".sig";
  std::string content;
  if (!read_whole(path, content)) return "cannot read " + path;
  if (!ed25519_signed_by_any(content, signature, keys)) return "the signature of " + path + " is not valid";
  return std::string();
}

}  // namespace platform
