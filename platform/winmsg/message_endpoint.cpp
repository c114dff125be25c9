/*
 * Runs this process's end of the window messages: a Unix socket for other processes, the table of
 * windows and the queues feeding their handlers. Frames read from peers land in posted_ or
 * remote_sends_, while this process's own threads add to posted_ and local_sends_.
 * dispatch_ready() then runs the sends first and the posts after them, all through call_handler().
 * mutex_ guards the window table, posted_ and local_sends_; the connections and remote_sends_ are
 * used without it, so reading and dispatching belong on one thread, the GUI thread.
 */
#include "platform/winmsg/message_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/debug_output.h"
#include "platform/text.h"
#include "platform/winmsg/peer_check.h"

namespace platform {
namespace {

// Pid behind the message this thread is handling, 0 outside a handler. Being per thread, it reads
// 0 on a worker even while the GUI thread runs a handler.
thread_local std::uint32_t current_sender = 0;

// Restores the previous sender when a (possibly nested) handler returns.
class sender_scope {
 public:
  explicit sender_scope(std::uint32_t sender) : saved_(current_sender) { current_sender = sender; }
  ~sender_scope() { current_sender = saved_; }
  sender_scope(const sender_scope&) = delete;
  sender_scope& operator=(const sender_scope&) = delete;

 private:
  std::uint32_t saved_;
};

// Epoll data of the two fixed descriptors; connections use their fd.
constexpr std::uint64_t listen_tag = ~std::uint64_t{0};
// Descriptors are small non-negative ints, so tags at the top of the 64-bit range cannot collide
// with one.
constexpr std::uint64_t send_wake_tag = ~std::uint64_t{0} - 1;

// Takes errno as it stands, so it must be built before another call can change it.
std::system_error system_failure(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

void log_line(const std::string& text) { debug_output("window messages: " + text + "\n"); }

// Set once by ins() and never reset, so a pointer from existing() stays valid until the process
// ends.
message_endpoint* instance = nullptr;
std::mutex instance_mutex;  // guards instance

}  // namespace

std::uint32_t current_message_sender() { return current_sender; }

// The first caller's thread becomes the GUI thread, because the constructor records its id. If the
// constructor throws, instance stays null and the next call tries again.
message_endpoint& message_endpoint::ins() {
  std::lock_guard<std::mutex> guard(instance_mutex);
  if (!instance) {
    // Never destroyed: threads may still post while the process exits. The
    // files go at exit.
    instance = new message_endpoint();
    std::atexit(&message_endpoint::remove_files);
  }
  return *instance;
}

message_endpoint* message_endpoint::existing() {
  std::lock_guard<std::mutex> guard(instance_mutex);
  return instance;
}

// The lock comes before the socket, so the socket path is unlinked and bound only while this
// process holds the lock for its pid. The window list is written last, when peers can already
// connect.
message_endpoint::message_endpoint()
    : folder_(windows_folder()), pid_(static_cast<std::uint32_t>(::getpid())), gui_thread_(std::this_thread::get_id()) {
  sweep_dead_endpoints(folder_);
  open_lock();
  open_socket();
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  io_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0 || io_fd_ < 0) throw system_failure("epoll_create1");
  post_wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  send_wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (post_wake_fd_ < 0 || send_wake_fd_ < 0) throw system_failure("eventfd");
  const auto watch = [](int set, int fd, std::uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (::epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0) throw system_failure("epoll_ctl");
  };
  watch(io_fd_, listen_fd_, listen_tag);
  watch(io_fd_, send_wake_fd_, send_wake_tag);
  // An epoll set is itself readable while one of its members is. Waiting on epoll_fd_ therefore
  // wakes for sockets, sends and posts alike, while io_fd_ alone leaves the posts out.
  watch(epoll_fd_, io_fd_, 0);
  watch(epoll_fd_, post_wake_fd_, 1);
  std::lock_guard<std::mutex> guard(mutex_);
  write_list_locked();
}

void message_endpoint::open_lock() {
  // The lock says "this pid's endpoint is alive". A sweeper may remove the
  // file of a dead owner of the same pid while we wait for it, so the lock
  // only counts when the path still names the file we locked.
  const std::string path = endpoint_lock_path(folder_, pid_);
  // Each pass opens the path afresh. If the locked file was unlinked or replaced meanwhile,
  // closing it gives up that useless lock and the next pass takes the file now at the path.
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw system_failure("open " + path);
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      // close() may overwrite errno, which system_failure() is about to read.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      throw system_failure("flock " + path);
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      // The descriptor stays open on purpose: closing it would release the lock and make this
      // endpoint look dead.
      lock_fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

void message_endpoint::open_socket() {
  const std::string path = endpoint_socket_path(folder_, pid_);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path has 108 bytes on Linux, so a path of 107 fits with its zero, and one of 108 is
  // refused rather than cut short.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    throw system_failure("endpoint path " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw system_failure("socket");
  ::unlink(path.c_str());  // left by a dead process of the same pid
  // bind() creates the socket file under the umask, so 077 leaves group and others no access. The
  // mask applies to the whole process and is therefore put back at once.
  const mode_t old_mask = ::umask(077);
  const int rc = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(old_mask);
  if (rc != 0) throw system_failure("bind " + path);
  if (::listen(listen_fd_, 128) != 0) throw system_failure("listen " + path);
}

// The lock file goes last, so the socket and the list are gone before the sign that this pid is
// alive.
void message_endpoint::remove_files() {
  message_endpoint* endpoint = existing();
  // A forked child that did not exec must not remove its parent's files.
  if (!endpoint || static_cast<std::uint32_t>(::getpid()) != endpoint->pid_) return;
  ::unlink(endpoint_socket_path(endpoint->folder_, endpoint->pid_).c_str());
  ::unlink(window_list_path(endpoint->folder_, endpoint->pid_).c_str());
  ::unlink(endpoint_lock_path(endpoint->folder_, endpoint->pid_).c_str());
}

// The caller holds mutex_. The whole table is written each time, so after a failed write, which is
// only logged, the next change brings the file up to date again.
void message_endpoint::write_list_locked() {
  std::vector<listed_window> list;
  list.reserve(windows_.size());
  for (const auto& [id, record] : windows_) {
    list.push_back(listed_window{id, record.parent, wide_to_utf8(record.title)});
  }
  if (!write_window_list(folder_, pid_, list)) {
    log_line(std::string("cannot write the window list: ") + std::strerror(errno));
  }
}

HWND message_endpoint::create_window(std::wstring_view title, window_proc handler, HWND parent) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::uint32_t id = next_id_++;
  window_record record;
  record.title = std::wstring(title);
  record.parent = parent;
  // Shared so that call_handler() can keep the function alive while it runs, even when the handler
  // destroys its own window.
  record.handler = std::make_shared<window_proc>(std::move(handler));
  windows_.emplace(id, std::move(record));
  write_list_locked();
  return make_hwnd(pid_, id);
}

// Messages already queued for the window are not removed here; they fail the lookup in
// call_handler() when their turn comes.
bool message_endpoint::destroy_window(std::uint32_t local_id) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (windows_.erase(local_id) == 0) return false;
  write_list_locked();
  return true;
}

bool message_endpoint::has_window(std::uint32_t local_id) {
  std::lock_guard<std::mutex> guard(mutex_);
  return windows_.count(local_id) != 0;
}

bool message_endpoint::set_title(std::uint32_t local_id, std::wstring_view title) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = windows_.find(local_id);
  if (found == windows_.end()) return false;
  found->second.title = std::wstring(title);
  write_list_locked();
  return true;
}

std::optional<std::wstring> message_endpoint::title(std::uint32_t local_id) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = windows_.find(local_id);
  if (found == windows_.end()) return std::nullopt;
  return found->second.title;
}

bool message_endpoint::set_parent(std::uint32_t local_id, HWND parent) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = windows_.find(local_id);
  if (found == windows_.end()) return false;
  found->second.parent = parent;
  write_list_locked();
  return true;
}

namespace {
void signal_event(int fd) {
  const std::uint64_t one = 1;
  // The counter cannot overflow in practice; EAGAIN would mean it is set.
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}
}  // namespace

// The caller holds mutex_. The flag mirrors the eventfd, so a hundred posts between two dispatches
// cost one write; dispatch_ready() clears both together.
void message_endpoint::signal_posts_locked() {
  if (posts_signalled_) return;
  posts_signalled_ = true;
  signal_event(post_wake_fd_);
}
void message_endpoint::wake_sends() { signal_event(send_wake_fd_); }

// Reading an eventfd returns its count and resets it to zero, so one read absorbs any number of
// signals. With none pending the non-blocking read just fails.
void message_endpoint::clear_wake(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

// True means queued, not handled: the window may still be destroyed before the message runs.
bool message_endpoint::post(std::uint32_t local_id, UINT message, WPARAM wparam, LPARAM lparam) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (windows_.count(local_id) == 0) return false;
    posted_.push_back(queued_message{local_id, message, wparam, lparam, pid_, false});
    signal_posts_locked();
  }
  return true;
}

// The quit travels through posted_ like a message, so whatever was posted before it runs first.
void message_endpoint::post_quit(int exit_code) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queued_message quit;
    quit.quit = true;
    // Widened with its sign, so an exit code of -1 comes back as -1 when dispatch_ready() narrows
    // it.
    quit.wparam = static_cast<WPARAM>(static_cast<std::int64_t>(exit_code));
    quit.sender = pid_;
    posted_.push_back(quit);
    signal_posts_locked();
  }
}

// Gives nothing when the window does not exist, but 0 when it exists without a handler. The lock
// is released before the call, since a handler that creates, destroys or posts takes mutex_ itself
// and would deadlock.
std::optional<LRESULT> message_endpoint::call_handler(std::uint32_t local_id, UINT message, WPARAM wparam,
                                                      LPARAM lparam, std::uint32_t sender) {
  std::shared_ptr<window_proc> handler;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = windows_.find(local_id);
    if (found == windows_.end()) return std::nullopt;
    handler = found->second.handler;
  }
  if (!handler || !*handler) return LRESULT{0};
  sender_scope scope(sender);
  return (*handler)(make_hwnd(pid_, local_id), message, wparam, lparam);
}

// On the GUI thread the handler runs at once, ahead of everything queued. Any other thread blocks
// without a timeout until run_sends() answers, so the GUI thread must not be waiting for that
// thread meanwhile.
std::optional<LRESULT> message_endpoint::send(std::uint32_t local_id, UINT message, WPARAM wparam, LPARAM lparam) {
  if (on_gui_thread()) return call_handler(local_id, message, wparam, lparam, pid_);
  // Owned by both sides, so the waiter may return and let go while run_sends() is still unlocking
  // the mutex inside.
  auto pending = std::make_shared<local_send>();
  pending->message = queued_message{local_id, message, wparam, lparam, pid_, false};
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (windows_.count(local_id) == 0) return std::nullopt;
    local_sends_.push_back(pending);
  }
  // Signalled after the push: in the other order read_sockets() could clear the event, find the
  // queue empty and leave this send with nobody woken for it.
  wake_sends();
  std::unique_lock<std::mutex> lock(pending->mutex);
  pending->answered.wait(lock, [&] { return pending->done; });
  return pending->result;
}

void message_endpoint::accept_peers() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: no more waiting; anything else: try at the next wake
    }
    // The pid and uid come from the kernel, not from what the peer writes, and this pid is what
    // handlers later see as the sender.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
      log_line(std::string("refused a peer whose credentials cannot be read: ") + std::strerror(errno));
      ::close(fd);
      continue;
    }
    if (!peer_allowed(peer.uid, ::geteuid())) {
      log_line("refused a peer of uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")");
      ::close(fd);
      continue;
    }
    // Ids count up while descriptors are reused after close, so an answer for a dropped connection
    // finds nothing instead of reaching a newer peer on the same descriptor.
    const std::uint64_t id = next_connection_++;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = static_cast<std::uint64_t>(fd);
    if (::epoll_ctl(io_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      log_line(std::string("cannot watch a peer: ") + std::strerror(errno));
      ::close(fd);
      continue;
    }
    connection& added = connections_[id];
    added.fd = fd;
    added.peer_pid = static_cast<std::uint32_t>(peer.pid);
    connection_of_fd_[fd] = id;
  }
}

// An empty `why` means the peer closed normally and is not logged. Sends already taken from this
// connection stay queued and still run; reply() then discards their answers.
void message_endpoint::drop_connection(std::uint64_t id, const std::string& why) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return;
  if (!why.empty()) log_line("dropped the connection of pid " + std::to_string(found->second.peer_pid) + ": " + why);
  ::epoll_ctl(io_fd_, EPOLL_CTL_DEL, found->second.fd, nullptr);
  ::close(found->second.fd);
  connection_of_fd_.erase(found->second.fd);
  connections_.erase(found);
}

// One recv may hold several frames or part of one: complete frames are handed on at once, and the
// rest waits in the connection's reader for more bytes.
void message_endpoint::read_connection(std::uint64_t id) {
  char buffer[65536];
  for (;;) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    connection& peer = found->second;
    const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      drop_connection(id, n < 0 ? std::strerror(errno) : "");
      return;
    }
    peer.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    const bool drained = static_cast<std::size_t>(n) < sizeof buffer;
    for (;;) {
      message_frame frame;
      const auto result = peer.reader.next(frame);
      if (result == frame_reader::need_more) break;
      if (result == frame_reader::bad_input) {
        drop_connection(id, "bad frame: " + peer.reader.error());
        return;
      }
      take_frame(id, peer.peer_pid, std::move(frame));
    }
    // A short read took all there was; more wakes the descriptor again.
    if (drained) return;
  }
}

// No handler runs here. read_sockets() is also called from write_all() in the middle of a write,
// so frames are only queued until the dispatch functions run them.
void message_endpoint::take_frame(std::uint64_t id, std::uint32_t sender, message_frame&& frame) {
  switch (frame.kind) {
    case frame_kind::post: {
      // A queued post carries only numbers, so the record's payload would be lost on the way to
      // the handler.
      if (frame.message == WM_COPYDATA) {
        log_line("dropped a posted WM_COPYDATA from pid " + std::to_string(sender));
        return;
      }
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (windows_.count(frame.window) == 0) {
          log_line("dropped a message " + std::to_string(frame.message) + " for window " +
                   std::to_string(frame.window) + " that does not exist");
          return;
        }
        posted_.push_back(queued_message{frame.window, frame.message, frame.wparam, frame.lparam, sender, false});
        signal_posts_locked();
      }
      return;
    }
    case frame_kind::send:
      // The window is not checked yet: call_handler() finds out later, and the waiting sender then
      // gets a no_window answer.
      remote_sends_.push_back(remote_send{id, sender, std::move(frame)});
      return;
    default:
      // Replies travel on the sender's own connections, never to the endpoint.
      log_line("unexpected frame kind from pid " + std::to_string(sender));
      return;
  }
}

void message_endpoint::read_sockets() {
  epoll_event events[64];
  for (;;) {
    const int count = ::epoll_wait(io_fd_, events, 64, 0);
    if (count < 0 && errno == EINTR) continue;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == listen_tag) {
        accept_peers();
      } else if (tag == send_wake_tag) {
        clear_wake(send_wake_fd_);
      } else {
        auto found = connection_of_fd_.find(static_cast<int>(tag));
        if (found != connection_of_fd_.end()) read_connection(found->second);
      }
    }
    // 64 events fill the array, so more may be ready and another round follows; fewer, or the -1
    // of an error, ends the loop.
    if (count < 64) break;
  }
  // Sends read here but not run yet keep the descriptor readable, so no
  // waiter sleeps on them.
  bool pending = !remote_sends_.empty();
  if (!pending) {
    std::lock_guard<std::mutex> guard(mutex_);
    pending = !local_sends_.empty();
  }
  if (pending) wake_sends();
}

void message_endpoint::reply(std::uint64_t connection_id, const message_frame& answer) {
  auto found = connections_.find(connection_id);
  if (found == connections_.end()) return;  // the sender is gone
  std::string bytes;
  encode_frame(answer, bytes);
  // The sender waits for this answer and reads it, so no reading is needed
  // meanwhile; reading could drop this very connection under our feet.
  const int fd = found->second.fd;
  if (!write_all(fd, bytes, false)) drop_connection(connection_id, std::string("reply failed: ") + std::strerror(errno));
}

// Runs until both queues are empty, including sends that arrive meanwhile from other threads.
// Remote sends are looked at first in each round.
void message_endpoint::run_sends() {
  for (;;) {
    if (!remote_sends_.empty()) {
      // Taken off the queue before the handler runs, so a nested dispatch from that handler cannot
      // run the same send twice.
      remote_send next = std::move(remote_sends_.front());
      remote_sends_.pop_front();
      message_frame& frame = next.frame;
      std::optional<LRESULT> result;
      if (frame.message == WM_COPYDATA) {
        // The record lives on this stack and its bytes in `next`, so the pointer passed as lparam
        // holds only during the call; a handler must copy what it wants to keep.
        COPYDATASTRUCT record;
        record.dwData = frame.copy_code;
        record.cbData = static_cast<std::uint32_t>(frame.payload.size());
        record.lpData = frame.payload.data();
        result = call_handler(frame.window, frame.message, frame.wparam, reinterpret_cast<LPARAM>(&record), next.sender);
      } else {
        result = call_handler(frame.window, frame.message, frame.wparam, frame.lparam, next.sender);
      }
      message_frame answer;
      // The kind tells a missing window apart from a handler that returned 0, as lparam is 0 in
      // both cases.
      answer.kind = result ? frame_kind::reply : frame_kind::no_window;
      answer.sequence = frame.sequence;
      answer.window = frame.window;
      answer.message = frame.message;
      answer.lparam = result.value_or(0);
      if (!result) {
        log_line("a message " + std::to_string(frame.message) + " was sent to window " + std::to_string(frame.window) +
                 " that does not exist");
      }
      reply(next.connection, answer);
      continue;
    }
    std::shared_ptr<local_send> pending;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (local_sends_.empty()) return;
      pending = local_sends_.front();
      local_sends_.pop_front();
    }
    const queued_message& m = pending->message;
    auto result = call_handler(m.window, m.message, m.wparam, m.lparam, m.sender);
    // The result is set under the mutex the sender waits with, so the sender either sees `done`
    // before sleeping or gets the notification.
    std::lock_guard<std::mutex> guard(pending->mutex);
    pending->result = result;
    pending->done = true;
    pending->answered.notify_all();
  }
}

// Leaves posted messages queued, for moments when only waiting senders may be served.
void message_endpoint::dispatch_sent_only() {
  read_sockets();
  run_sends();
}

bool message_endpoint::dispatch_ready(int* exit_code) {
  {
    // The descriptor is cleared only when it was signalled, which saves a
    // read on every wake by a sent message.
    std::lock_guard<std::mutex> guard(mutex_);
    // Cleared before the queue is counted, so a post landing later signals again. Clearing after
    // the run could wipe out the signal of a message not yet handled.
    if (posts_signalled_) {
      clear_wake(post_wake_fd_);
      posts_signalled_ = false;
    }
  }
  read_sockets();
  run_sends();
  // Only what is queued now runs, so a handler that keeps posting to itself
  // cannot hold the loop; the rest comes at the next readiness.
  std::size_t budget;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // With three posts queued that each post one more, three run now and three stay for the next
    // call.
    budget = posted_.size();
  }
  bool quit = false;
  while (budget-- > 0) {
    queued_message next;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // A handler that dispatched in a nested loop may have used up posts counted in the budget.
      if (posted_.empty()) break;
      next = posted_.front();
      posted_.pop_front();
    }
    if (next.quit) {
      if (exit_code) *exit_code = static_cast<int>(static_cast<std::int64_t>(next.wparam));
      quit = true;
      // Messages behind the quit stay in posted_ and are signalled again below.
      break;
    }
    if (!call_handler(next.window, next.message, next.wparam, next.lparam, next.sender)) {
      log_line("dropped a message " + std::to_string(next.message) + " for window " + std::to_string(next.window) +
               " destroyed before it ran");
    }
    // Messages sent to us meanwhile come before the next posted one.
    dispatch_sent_only();
  }
  std::lock_guard<std::mutex> guard(mutex_);
  if (!posted_.empty()) signal_posts_locked();
  return quit;
}

// With keep_reading on the GUI thread, incoming frames are read while the output is blocked;
// otherwise two processes filling each other's buffers would both wait forever. False leaves errno
// from the failing call.
bool write_all(int fd, std::string_view bytes, bool keep_reading) {
  message_endpoint* endpoint = keep_reading ? message_endpoint::existing() : nullptr;
  const bool pump = endpoint && endpoint->on_gui_thread();
  std::size_t written = 0;
  while (written < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, and MSG_DONTWAIT
    // brings a blocking socket to the poll below as well.
    const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // poll() skips a negative descriptor, so -1 switches the second slot off when nothing is to be
    // read.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {pump ? endpoint->io_fd() : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (pump && (fds[1].revents & POLLIN)) endpoint->read_sockets();
  }
  return true;
}

}  // namespace platform
