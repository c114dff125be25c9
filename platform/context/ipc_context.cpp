#include "platform/context/ipc_context.h"

#include <fcntl.h>
#include <limits.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace ipc {
namespace {

const char kHex[] = "0123456789abcdef";
const char kValueEnding[] = ".txt";

std::string hex_of(const unsigned char* bytes, std::size_t count) {
  std::string hex;
  hex.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    hex.push_back(kHex[bytes[i] >> 4]);
    hex.push_back(kHex[bytes[i] & 15]);
  }
  return hex;
}

// A key's file name: the hex form of its UTF-8 bytes while that name and its
// temporary twin fit in a file name (keys of up to 107 bytes); longer keys
// are named "sha256-" and the hex SHA-256 of their bytes, which no hex name
// can be.
std::string file_name_for(const std::wstring& key) {
  const std::string bytes = platform::wide_to_utf8(key);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() * 2 + sizeof kValueEnding - 1 + platform::replace_file_name_reserve <= NAME_MAX)
    return hex_of(data, bytes.size()) + kValueEnding;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  ::SHA256(data, bytes.size(), digest);
  return "sha256-" + hex_of(digest, sizeof digest) + kValueEnding;
}

std::string file_for(const std::wstring& key) { return context::folder() + "/" + file_name_for(key); }

void make_store_folder() {
  const std::string path = context::folder();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "mkdir " + path);
  }
}

}  // namespace

std::string context::folder() { return platform::runtime_folder() + "/ipc_context"; }

void context::create() { make_store_folder(); }

context& context::ins() {
  static context* instance = new context;
  return *instance;
}

void context::set_impl(const std::wstring& key, const std::wstring& text) {
  make_store_folder();
  // Readers see the old or the new text, never a mix; 0600 like the folder.
  platform::replace_file(file_for(key), platform::wide_to_utf8(text), platform::file_access::user_only);
}

bool context::get_impl(const std::wstring& key, std::wstring& text) const {
  std::string path;
  try {
    path = file_for(key);
  } catch (const std::exception&) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  text = platform::utf8_to_wide(bytes);
  return true;
}

}  // namespace ipc
}  // namespace orvia
