#include "platform/context/ipc_context.h"

#include <fcntl.h>
#include <limits.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace ipc {
namespace {

const char kHex[] = "0123456789abcdef";
const char kValueEnding[] = ".txt";
const char kTemporaryEnding[] = ".XXXXXX";  // mkostemp's pattern after the file name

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
// temporary twin fit in a file name (keys of up to 122 bytes); longer keys
// are named "sha256-" and the hex SHA-256 of their bytes, which no hex name
// can be.
std::string file_name_for(const std::wstring& key) {
  const std::string bytes = platform::wide_to_utf8(key);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() * 2 + sizeof kValueEnding - 1 + sizeof kTemporaryEnding - 1 <= NAME_MAX)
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

void write_all(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(errno ? errno : EIO, std::generic_category(), "write " + path);
    done += static_cast<size_t>(n);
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
  const std::string path = file_for(key);
  std::string temp = path + kTemporaryEnding;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkostemp " + temp);
  try {
    write_all(fd, platform::wide_to_utf8(text), temp);
    if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), "fsync " + temp);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw std::system_error(error, std::generic_category(), "rename " + temp);
  }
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
