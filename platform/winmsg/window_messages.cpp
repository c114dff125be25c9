#include "platform/winmsg/window_messages.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text.h"
#include "platform/winmsg/message_endpoint.h"
#include "platform/winmsg/peer_link.h"
#include "platform/winmsg/window_list.h"

namespace platform {
namespace {

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

bool is_local(HWND window) { return hwnd_process_id(window) == own_pid(); }

// The endpoint that owns a local window, or null (errno ENOENT).
message_endpoint* local_endpoint() {
  message_endpoint* endpoint = message_endpoint::existing();
  if (!endpoint) errno = ENOENT;
  return endpoint;
}

}  // namespace

HWND create_window(std::wstring_view title, window_proc handler, HWND parent) {
  return message_endpoint::ins().create_window(title, std::move(handler), parent);
}

bool destroy_window(HWND window) {
  message_endpoint* endpoint = is_local(window) ? local_endpoint() : nullptr;
  return endpoint && endpoint->destroy_window(hwnd_local_id(window));
}

bool is_window(HWND window) {
  if (window == 0) return false;
  if (is_local(window)) {
    message_endpoint* endpoint = local_endpoint();
    return endpoint && endpoint->has_window(hwnd_local_id(window));
  }
  for (const auto& each : read_live_window_list(windows_folder(), hwnd_process_id(window))) {
    if (each.local_id == hwnd_local_id(window)) return true;
  }
  return false;
}

bool set_window_text(HWND window, std::wstring_view title) {
  message_endpoint* endpoint = is_local(window) ? local_endpoint() : nullptr;
  return endpoint && endpoint->set_title(hwnd_local_id(window), title);
}

std::wstring get_window_text(HWND window) {
  message_endpoint* endpoint = is_local(window) ? local_endpoint() : nullptr;
  if (!endpoint) return std::wstring();
  return endpoint->title(hwnd_local_id(window)).value_or(std::wstring());
}

bool set_window_parent(HWND window, HWND parent) {
  message_endpoint* endpoint = is_local(window) ? local_endpoint() : nullptr;
  return endpoint && endpoint->set_parent(hwnd_local_id(window), parent);
}

HWND find_window(std::wstring_view title) { return find_listed_window(windows_folder(), wide_to_utf8(title)); }

bool post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    errno = EINVAL;  // its record lives only as long as a send
    return false;
  }
  if (window == 0) {
    errno = ENOENT;
    return false;
  }
  if (is_local(window)) {
    message_endpoint* endpoint = local_endpoint();
    if (!endpoint) return false;
    if (endpoint->post(hwnd_local_id(window), message, wparam, lparam)) return true;
    errno = ENOENT;
    return false;
  }
  return post_remote(windows_folder(), window, message, wparam, lparam);
}

namespace {

// The send of send_message and send_message_timeout; `limit_ms` negative
// waits as long as it takes.
std::optional<LRESULT> send_within(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int limit_ms) {
  std::optional<LRESULT> result;
  if (window == 0) {
    errno = ENOENT;
  } else if (is_local(window)) {
    if (message_endpoint* endpoint = local_endpoint()) {
      result = endpoint->send(hwnd_local_id(window), message, wparam, lparam);
      if (!result) errno = ENOENT;
    }
  } else {
    const COPYDATASTRUCT* copy = message == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lparam) : nullptr;
    if (message == WM_COPYDATA && !copy) {
      errno = EINVAL;
    } else {
      result = send_remote(windows_folder(), window, message, wparam, lparam, copy, limit_ms);
    }
  }
  return result;
}

}  // namespace

LRESULT send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return send_within(window, message, wparam, lparam, -1).value_or(0);
}

bool send_message_timeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, unsigned timeout_ms,
                          LRESULT* result) {
  const int limit = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout_ms);
  const std::optional<LRESULT> answer = send_within(window, message, wparam, lparam, limit);
  if (answer && result) *result = *answer;
  return answer.has_value();
}

LRESULT send_copy_data(HWND window, HWND from, std::uint64_t code, std::string_view bytes) {
  COPYDATASTRUCT record;
  record.dwData = code;
  record.cbData = static_cast<std::uint32_t>(bytes.size());
  record.lpData = bytes.data();
  return send_message(window, WM_COPYDATA, from, reinterpret_cast<LPARAM>(&record));
}

unsigned long message_sender_process_id() { return current_message_sender(); }

void post_quit_message(int exit_code) { message_endpoint::ins().post_quit(exit_code); }

bool dispatch_ready_messages(int* exit_code) {
  message_endpoint& endpoint = message_endpoint::ins();
  if (!endpoint.on_gui_thread()) return false;
  return endpoint.dispatch_ready(exit_code);
}

int run_message_loop() {
  message_endpoint& endpoint = message_endpoint::ins();
  if (!endpoint.on_gui_thread()) return -1;
  int exit_code = 0;
  for (;;) {
    if (endpoint.dispatch_ready(&exit_code)) return exit_code;
    pollfd watched{endpoint.fd(), POLLIN, 0};
    if (::poll(&watched, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

int message_fd() { return message_endpoint::ins().fd(); }

}  // namespace platform
