#include "bus/encypt_win.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/check.h"
#include "common/md5.h"
#include "platform/crypt_string.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace orvia {
namespace {

std::string configured_passphrase() { return platform::setting("encypt_passphrase"); }

// The details a failed key names: the hashing of the passphrase, as the
// stored failure reports of the cipher spell it.
constexpr char kHashCall[] = "CryptHashData( _crypt_hash, (BYTE *)passwd, strlen(passwd) , 0)";
constexpr char kBuildKeyFunction[] = "encypt_win::build_cypt_key";

// Hashes the passphrase's bytes into `digest`; false (errno EINVAL) when
// there is no passphrase to hash.
bool hash_passphrase(const char* passwd, md5& digest) {
  if (passwd == nullptr) {
    errno = EINVAL;
    return false;
  }
  digest.update(passwd, std::strlen(passwd));
  return true;
}

}  // namespace

encypt_win::encypt_win() = default;
encypt_win::~encypt_win() = default;

void encypt_win::build_cypt_key(const char* passwd) {
  md5 digest;
  check_throw(errno_after(hash_passphrase(passwd, digest)), false, sys_err(L"build_cypt_key"), kHashCall,
              kBuildKeyFunction, __LINE__);
  _crypt_key = std::make_unique<platform::rc4_key>(digest.digest());
}

std::wstring encypt_win::encode(std::wstring text, const char* passwd) {
  build_cypt_key(passwd);
  // The password's UTF-16LE units as bytes, no terminator: the layout the
  // stored texts were made from.
  std::string bytes = platform::utf16_to_le_bytes(platform::wide_to_utf16(text));
  _crypt_key->apply(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  _crypt_key.reset();
  if (bytes.empty()) return std::wstring();
  std::string lines = platform::crypt_binary_to_string(bytes);
  lines.resize(lines.size() - 2);  // the final "\r\n"; inner line breaks stay
  return platform::utf8_to_wide(lines);
}

std::wstring encypt_win::decode(std::wstring text, const char* passwd) {
  std::string bytes;
  if (!platform::crypt_string_to_binary(platform::wide_to_utf8(text), bytes)) bytes.clear();
  build_cypt_key(passwd);
  _crypt_key->apply(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  _crypt_key.reset();
  // An odd last byte is dropped; the password ends at its first zero unit.
  std::u16string units = platform::le_bytes_to_utf16(bytes);
  const auto zero = units.find(u'\0');
  if (zero != std::u16string::npos) units.resize(zero);
  return platform::utf16_to_wide(units);
}

std::wstring encypt_win::encode(std::wstring text) { return encode(std::move(text), configured_passphrase().c_str()); }

std::wstring encypt_win::decode(std::wstring text) { return decode(std::move(text), configured_passphrase().c_str()); }

}  // namespace orvia
