#include "platform/context/ipc_context.h"

#include <fcntl.h>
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

std::string file_for(const std::wstring& key) {
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned char c : platform::wide_to_utf8(key)) {
    name.push_back(kHex[c >> 4]);
    name.push_back(kHex[c & 15]);
  }
  return context::folder() + "/" + name + ".txt";
}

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
  std::string temp = path + ".XXXXXX";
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
