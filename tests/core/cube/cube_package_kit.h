// What the install tests and the install bench build their cube packages
// with: an Ed25519 publisher of their own (made fresh, trusted through the
// setting "cube_publisher_keys"), the test cube library, and 7z packages
// packed by Debian's 7zr from a folder.
#pragma once

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/settings.h"

namespace install_test {

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh Ed25519 key pair.
class publisher {
 public:
  publisher() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
    if (!key_) throw std::runtime_error("no Ed25519 key");
  }
  // The public key as the setting spells it: base64 of its 32 bytes.
  std::string public_base64() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
    unsigned char text[64] = {};
    EVP_EncodeBlock(text, raw, static_cast<int>(length));
    return reinterpret_cast<char*>(text);
  }
  // The detached signature of `bytes`: 64 raw bytes.
  std::string sign(const std::string& bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&signature[0]), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
      throw std::runtime_error("cannot sign");
    return signature;
  }
  // Makes this key the only trusted publisher.
  void trust() const {
    ::setenv(platform::setting_variable("cube_publisher_keys").c_str(), public_base64().c_str(), 1);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

#ifdef INSTALL_TEST_CUBE
// The built test cube library.
inline std::string test_cube_library() { return INSTALL_TEST_CUBE; }
#endif

// Packs the content of `folder` into `archive` with 7zr; `extra` switches
// and names come before the folder's wildcard ("-snl" keeps links as links).
inline void pack(const std::string& folder, const std::string& archive, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"a", archive, "-y", "-bd"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(folder + "/*");
  std::string out;
  const platform::run_result result = platform::run_and_wait("7zr", args, &out);
  if (!result.started || result.exit_code != 0) throw std::runtime_error("7zr a failed: " + out);
}

// The files of a package: name -> bytes. A cube's usual package holds its
// library "<key>.so" and the signature "<key>.so.sig".
using package_files = std::map<std::string, std::string>;

inline package_files signed_cube(const std::string& key, const publisher& signer, const std::string& library) {
  return {{key + ".so", library}, {key + ".so.sig", signer.sign(library)}};
}
#ifdef INSTALL_TEST_CUBE
inline package_files signed_cube(const std::string& key, const publisher& signer) {
  return signed_cube(key, signer, read_bytes(test_cube_library()));
}
#endif

// The bytes of a 7z package holding `files`, packed in `work` (a folder the
// caller owns).
inline std::string package_of(const package_files& files, const std::string& work,
                              const std::vector<std::string>& extra = {}) {
  static int next = 0;
  const std::string folder = work + "/pack" + std::to_string(++next);
  for (const auto& file : files) write_bytes(folder + "/" + file.first, file.second);
  const std::string archive = folder + ".7z";
  pack(folder, archive, extra);
  return read_bytes(archive);
}

}  // namespace install_test
