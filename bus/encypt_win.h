// The password cipher: a saved password is stored as the base64 text of its
// UTF-16LE bytes enciphered with RC4, under the 128-bit key that is the MD5 of
// a passphrase (no salt). Every component that reads or writes these texts
// uses the passphrase of the setting "encypt_passphrase", so text written by
// one is read by the others.
//
// Stored text format: the crypto library's base64 (standard alphabet, "="
// padding) in lines of 64 characters joined by "\r\n", without a line break
// at the end. An empty password is the empty text.
//
// Used by one thread at a time (the key is rebuilt by each call); separate
// objects may be used on separate threads.
#pragma once

#include <memory>
#include <string>

#include "platform/crypt_rc4.h"

namespace orvia {

class encypt_win {
 public:
  // Nothing to acquire here: the key is built by each call.
  encypt_win();
  ~encypt_win();
  encypt_win(const encypt_win&) = delete;
  encypt_win& operator=(const encypt_win&) = delete;

  // Builds the RC4 key from the MD5 of the bytes of `passwd` (up to its
  // terminating zero). Each encode and decode calls it first, so each starts
  // a fresh keystream. A null `passwd` raises sys_err "build_cypt_key" with
  // the hashing call, the function "encypt_win::build_cypt_key" and errno
  // EINVAL attached.
  void build_cypt_key(const char* passwd);

  // The stored text of the password `text` under `passwd`. RC4 over bytes
  // in memory cannot fail; only a null `passwd` raises (as build_cypt_key).
  std::wstring encode(std::wstring text, const char* passwd);
  // The password that the stored `text` holds under `passwd`, up to its first
  // zero character. Text that is not base64 gives "", another passphrase
  // gives other characters; only a null `passwd` raises (as build_cypt_key).
  std::wstring decode(std::wstring text, const char* passwd);

  // The same with the configured passphrase (setting "encypt_passphrase").
  std::wstring encode(std::wstring text);
  std::wstring decode(std::wstring text);

 private:
  std::unique_ptr<platform::rc4_key> _crypt_key;
};

}  // namespace orvia
