// The message endpoint of this process: its listening socket, its windows,
// the queue of posted messages and the dispatch of everything on the GUI
// thread. One per process, made on first use and kept until exit (its files
// are removed at exit). Used by window_messages.cpp only.
//
// Thread-safe: `mutex_` guards the windows and the queues; the connections
// and the sent messages read from them belong to the GUI thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/winmsg/message_frame.h"
#include "platform/winmsg/window_list.h"
#include "platform/winmsg/window_messages.h"

namespace platform {

class message_endpoint {
 public:
  // The endpoint, made by the first call (whose thread becomes the GUI
  // thread). Throws std::system_error or runtime_folder_error when the
  // socket or its files cannot be set up.
  static message_endpoint& ins();
  // The endpoint when it exists; null otherwise. Never makes one.
  static message_endpoint* existing();

  message_endpoint(const message_endpoint&) = delete;
  message_endpoint& operator=(const message_endpoint&) = delete;

  const std::string& folder() const { return folder_; }
  bool on_gui_thread() const { return std::this_thread::get_id() == gui_thread_; }
  int fd() const { return epoll_fd_; }
  // What a GUI thread waiting for an answer watches (sockets and sends only).
  int io_fd() const { return io_fd_; }

  HWND create_window(std::wstring_view title, window_proc handler, HWND parent);
  bool destroy_window(std::uint32_t local_id);
  bool has_window(std::uint32_t local_id);
  bool set_title(std::uint32_t local_id, std::wstring_view title);
  std::optional<std::wstring> title(std::uint32_t local_id);
  bool set_parent(std::uint32_t local_id, HWND parent);

  // A message from this process. post: queued for the GUI thread; false
  // when the window does not exist. send: run at once on the GUI thread,
  // else queued and waited for; nullopt when the window does not exist.
  bool post(std::uint32_t local_id, UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> send(std::uint32_t local_id, UINT message, WPARAM wparam, LPARAM lparam);
  void post_quit(int exit_code);

  // GUI thread: everything that is ready (see dispatch_ready_messages).
  bool dispatch_ready(int* exit_code);
  // GUI thread, while it waits for an answer: reads the sockets and runs
  // the messages sent to this process's windows; posted ones stay queued.
  void dispatch_sent_only();
  // GUI thread, while it waits to write: reads the sockets into memory so
  // that a peer writing to this process is never stuck; runs nothing.
  void read_sockets();

 private:
  struct window_record {
    std::wstring title;
    HWND parent = 0;
    std::shared_ptr<window_proc> handler;
  };
  struct queued_message {
    std::uint32_t window = 0;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::uint32_t sender = 0;
    bool quit = false;
  };
  // A send from another thread of this process, answered by the GUI thread.
  struct local_send {
    queued_message message;
    std::mutex mutex;                 // guards done and result
    std::condition_variable answered;
    bool done = false;
    std::optional<LRESULT> result;
  };
  // A send read from a connection, waiting for the GUI thread.
  struct remote_send {
    std::uint64_t connection = 0;
    std::uint32_t sender = 0;
    message_frame frame;
  };
  struct connection {
    int fd = -1;
    std::uint32_t peer_pid = 0;
    frame_reader reader;
  };

  message_endpoint();
  void open_lock();
  void open_socket();
  void accept_peers();
  void read_connection(std::uint64_t id);
  void drop_connection(std::uint64_t id, const std::string& why);
  void take_frame(std::uint64_t id, std::uint32_t sender, message_frame&& frame);
  void run_sends();
  std::optional<LRESULT> call_handler(std::uint32_t local_id, UINT message, WPARAM wparam, LPARAM lparam,
                                      std::uint32_t sender);
  void reply(std::uint64_t connection_id, const message_frame& answer);
  // Makes post_wake_fd_ readable unless it is already; mutex_ held.
  void signal_posts_locked();
  void wake_sends();
  static void clear_wake(int fd);
  void write_list_locked();
  static void remove_files();

  std::string folder_;
  std::uint32_t pid_ = 0;
  std::thread::id gui_thread_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  // The descriptor the loop watches is epoll_fd_, which holds io_fd_ (the
  // sockets and send_wake_fd_) and post_wake_fd_. A thread waiting for an
  // answer watches io_fd_ alone, so posted messages cannot wake it.
  int epoll_fd_ = -1;
  int io_fd_ = -1;
  int post_wake_fd_ = -1;  // readable while posted_ holds messages
  int send_wake_fd_ = -1;  // signalled when local_sends_ grows

  std::mutex mutex_;  // guards windows_, next_id_, posted_, posts_signalled_, local_sends_
  std::map<std::uint32_t, window_record> windows_;
  std::uint32_t next_id_ = 1;
  std::deque<queued_message> posted_;
  bool posts_signalled_ = false;  // post_wake_fd_ is readable
  std::deque<std::shared_ptr<local_send>> local_sends_;

  // GUI thread only.
  std::map<std::uint64_t, connection> connections_;
  std::map<int, std::uint64_t> connection_of_fd_;
  std::uint64_t next_connection_ = 1;
  std::deque<remote_send> remote_sends_;
};

// Writes all of `bytes` to a stream socket. With `keep_reading`, on the GUI
// thread, it keeps reading this process's sockets while the peer is slow to
// take them (a peer that writes to us meanwhile is never stuck). False when
// the peer is gone (errno set).
bool write_all(int fd, std::string_view bytes, bool keep_reading = true);

}  // namespace platform

namespace platform {
// The sender of the message whose handler runs on this thread; 0 outside.
std::uint32_t current_message_sender();
}  // namespace platform
