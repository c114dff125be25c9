/*
 * Gives the tests control over time, threads and sockets. A gate_task reports itself as running,
 * sleeps on its gate's condition variable and counts itself as run once the gate opens;
 * let_through or a stop for good opens it, and it stays open. The waiting helpers give up after a
 * limit, so a broken test fails instead of hanging.
 */
#include "tests/assistant_core/ostravel_test_kit.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/context/log_formatters.h"

namespace ostravel_test {

void fix_clock(int hh, int mm, int ss) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 110, 2 and 26 mean 26 March 2010.
  local.tm_year = 110, local.tm_mon = 2, local.tm_mday = 26, local.tm_hour = hh, local.tm_min = mm, local.tm_sec = ss;
  // A negative value lets mktime work out whether daylight saving applies.
  local.tm_isdst = -1;
  const auto fixed = std::chrono::system_clock::from_time_t(std::mktime(&local));
  logkit::set_clock([fixed] { return fixed; });
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so a limit of zero still gives it one try, and
  // success during the last sleep counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string round_trip(unsigned short port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (std::size_t sent = 0; sent < request.size();) {
    // send may take only part of the request, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero means that the peer closed, a negative value an error or 20 seconds without data. Both
    // return what has arrived so far.
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

void gate::let_through() {
  std::lock_guard<std::mutex> lock(m);
  open = true;
  changed.notify_all();
}

bool gate::wait_ran(int n) {
  std::unique_lock<std::mutex> lock(m);
  return changed.wait_for(lock, std::chrono::seconds(20), [&] { return ran >= n; });
}

int gate::ran_count() {
  std::lock_guard<std::mutex> lock(m);
  return ran;
}

bool gate_task::execute(xlogger_holder*) {
  std::unique_lock<std::mutex> lock(gate_.m);
  ++gate_.running;
  gate_.changed.notify_all();
  // The wait releases the mutex, so other tasks can enter and be counted as running. With the gate
  // already open it does not wait.
  gate_.changed.wait(lock, [this] { return gate_.open; });
  --gate_.running;
  ++gate_.ran;
  gate_.changed.notify_all();
  return true;
}

bool gate_task::stop_execute(bool stop_for_good) {
  // A stop that is not for good leaves the task waiting.
  if (stop_for_good) gate_.let_through();
  return true;
}

int thread_count() {
  // A sanitizer's own thread starts with the process's first thread: one
  // thread made and joined first keeps it out of the differences.
  static const bool warmed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmed;
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
  }
  // Stays 0 where /proc/self/task cannot be opened.
  return count;
}

}  // namespace ostravel_test
