#include "platform/winmsg/peer_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "platform/winmsg/message_endpoint.h"
#include "platform/winmsg/message_frame.h"
#include "platform/winmsg/peer_check.h"
#include "platform/winmsg/window_list.h"

namespace platform {
namespace {

struct link {
  ~link() { ::close(fd); }
  int fd = -1;
  frame_reader reader;
  std::map<std::uint64_t, message_frame> early_replies;  // read by a nested send
};

// The calling thread's links by process id. A send holds its link by a
// shared pointer, so a nested call that drops the link leaves it usable.
class thread_links {
 public:
  std::shared_ptr<link> get(const std::string& folder, std::uint32_t pid) {
    auto found = links_.find(pid);
    if (found != links_.end()) return found->second;
    const int fd = connect_endpoint(folder, pid);
    if (fd < 0) return nullptr;
    auto added = std::make_shared<link>();
    added->fd = fd;
    links_[pid] = added;
    return added;
  }
  void drop(std::uint32_t pid) { links_.erase(pid); }
  std::uint64_t next_sequence() { return ++sequence_; }

 private:
  std::map<std::uint32_t, std::shared_ptr<link>> links_;
  std::uint64_t sequence_ = 0;
};

thread_local thread_links links;

// Writes a frame on the thread's link to `pid`. A link left over from an
// earlier owner of the pid (or from a process that has ended) fails on the
// first write; one fresh connection is tried then.
std::shared_ptr<link> write_frame(const std::string& folder, std::uint32_t pid, const message_frame& frame) {
  std::string bytes;
  encode_frame(frame, bytes);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto target = links.get(folder, pid);
    if (!target) return nullptr;
    if (write_all(target->fd, bytes)) return target;
    const int saved = errno;
    links.drop(pid);
    errno = saved;
  }
  return nullptr;
}

// Waits for the answer of sequence `wanted` on the link. On the GUI thread,
// messages sent to this process run meanwhile; their handlers may send on
// the same link, and answers meant for us that they read are kept in
// early_replies. False when the link breaks (errno set), or with ETIMEDOUT
// once `timeout_ms` (negative: no limit) has passed without the answer.
bool read_answer(link& from, std::uint64_t wanted, message_frame& answer, int timeout_ms) {
  message_endpoint* endpoint = message_endpoint::existing();
  const bool pump = endpoint && endpoint->on_gui_thread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  // What is left of the time, for poll(): -1 without a limit.
  const auto remaining = [&]() -> int {
    if (timeout_ms < 0) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  char buffer[65536];
  for (;;) {
    auto early = from.early_replies.find(wanted);
    if (early != from.early_replies.end()) {
      answer = std::move(early->second);
      from.early_replies.erase(early);
      return true;
    }
    message_frame frame;
    const auto result = from.reader.next(frame);
    if (result == frame_reader::frame_ready) {
      if (frame.sequence == wanted) {
        answer = std::move(frame);
        return true;
      }
      from.early_replies[frame.sequence] = std::move(frame);
      continue;
    }
    if (result == frame_reader::bad_input) {
      errno = EPROTO;
      return false;
    }
    if (pump) {
      endpoint->dispatch_sent_only();
      if (from.early_replies.count(wanted) || from.reader.buffered() > 0) continue;
    }
    // A thread that serves no windows just waits on its link.
    pollfd fds[2] = {{from.fd, POLLIN, 0}, {pump ? endpoint->io_fd() : -1, POLLIN, 0}};
    const bool wait_here = pump || timeout_ms >= 0;
    if (wait_here) {
      const int ready = ::poll(fds, pump ? 2 : 1, remaining());
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (ready == 0 && remaining() == 0) {
        errno = ETIMEDOUT;
        return false;
      }
    }
    if (!wait_here || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::recv(from.fd, buffer, sizeof buffer, wait_here ? MSG_DONTWAIT : 0);
      if (n > 0) {
        from.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0) {
        errno = ECONNRESET;
        return false;
      } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
      }
    }
  }
}

}  // namespace

int connect_endpoint(const std::string& folder, std::uint32_t pid) {
  const std::string path = endpoint_socket_path(folder, pid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int saved = (errno == ECONNREFUSED) ? ENOENT : errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || !peer_allowed(peer.uid, ::geteuid())) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool post_remote(const std::string& folder, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::uint32_t pid = hwnd_process_id(window);
  bool listed = false;
  for (const auto& each : read_live_window_list(folder, pid)) listed = listed || each.local_id == hwnd_local_id(window);
  if (!listed) {
    errno = ENOENT;
    return false;
  }
  message_frame frame;
  frame.kind = frame_kind::post;
  frame.window = hwnd_local_id(window);
  frame.message = message;
  frame.wparam = wparam;
  frame.lparam = lparam;
  return write_frame(folder, pid, frame) != nullptr;
}

std::optional<LRESULT> send_remote(const std::string& folder, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   const COPYDATASTRUCT* copy, int timeout_ms) {
  const std::uint32_t pid = hwnd_process_id(window);
  message_frame frame;
  frame.kind = frame_kind::send;
  frame.window = hwnd_local_id(window);
  frame.message = message;
  frame.sequence = links.next_sequence();
  frame.wparam = wparam;
  frame.lparam = copy ? 0 : lparam;
  if (copy) {
    if (copy->cbData > frame_max_payload || (copy->cbData > 0 && !copy->lpData)) {
      errno = EINVAL;
      return std::nullopt;
    }
    frame.copy_code = copy->dwData;
    if (copy->cbData > 0) frame.payload.assign(static_cast<const char*>(copy->lpData), copy->cbData);
  }
  auto target = write_frame(folder, pid, frame);
  if (!target) {
    if (errno == ECONNREFUSED) errno = ENOENT;
    return std::nullopt;
  }
  message_frame answer;
  if (!read_answer(*target, frame.sequence, answer, timeout_ms)) {
    // A late answer must not meet a later send: the link goes, and with it
    // whatever the other side still writes on it.
    const int saved = errno;
    links.drop(pid);
    errno = saved == 0 ? ECONNRESET : saved;
    return std::nullopt;
  }
  if (answer.kind == frame_kind::reply) return answer.lparam;
  errno = ENOENT;
  return std::nullopt;
}

}  // namespace platform
