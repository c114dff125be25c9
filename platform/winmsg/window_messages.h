// Windows and their messages, within a process and between the processes of
// one user, without any GUI toolkit.
//
// Every process that creates a window gets a message endpoint: a Unix-domain
// socket in the runtime folder ("windows/<pid>.sock") that other processes of
// the same user connect to, and a list of its live windows beside it, which
// is how a window is found by its title. Peers of another user are refused.
// The socket protocol and the list's format are in doc/window_messages.md.
//
// All windows of a process belong to one thread, the GUI thread: the one
// that first created a window or called message_fd(), dispatch_ready_messages(),
// run_message_loop() or post_quit_message(). Handlers run there, one at a time,
// while that thread runs run_message_loop() or dispatch_ready_messages().
// A GUI toolkit's main loop can watch message_fd() instead and call
// dispatch_ready_messages() when it is readable.
//
// Thread-safe: every function may be called from any thread, unless it says
// otherwise. Calls that reach the runtime folder throw runtime_folder_error
// (paths.h) when it is unusable (another user's, or open to others).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/winmsg/window_types.h"

// WINMSG_API (default visibility) comes from the build: the layer is one
// shared library, so a process has one endpoint whatever links it.

namespace platform {

// A window's message handler (its window procedure). It runs on the GUI
// thread; it may create and destroy windows and send or post messages,
// including to its own window and to windows of the process that is sending
// to it. Its result is what send_message() returns to the sender.
typedef std::function<LRESULT(HWND window, UINT message, WPARAM wparam, LPARAM lparam)> window_proc;

// Creates a window owned by this process with its title and handler. `parent`
// 0 makes a top-level window; only top-level windows are found by title.
// Returns the new
// handle; throws std::system_error when the endpoint cannot be set up.
WINMSG_API HWND create_window(std::wstring_view title, window_proc handler, HWND parent = 0);

// Destroys a window of this process: later messages to it are dropped (a
// post) or answered 0 (a send), and it is no longer found by title. A handler
// may destroy its own window. False when it is not a live window of this
// process.
WINMSG_API bool destroy_window(HWND window);

// True for a live window of this process, or of a live process of this user
// that lists it.
WINMSG_API bool is_window(HWND window);

// Sets a window's title (what find_window looks for); false when it is not a
// live window of this process.
WINMSG_API bool set_window_text(HWND window, std::wstring_view title);
// The title of a live window of this process; "" otherwise.
WINMSG_API std::wstring get_window_text(HWND window);
// Makes `parent` (0: none) the window's parent; false when it is not a live
// window of this process.
WINMSG_API bool set_window_parent(HWND window, HWND parent);

// A live top-level window of this user whose title is exactly `title`
// (FindWindowW with no class). 0 when there is none. When several match, the
// one created first in the lowest process id.
WINMSG_API HWND find_window(std::wstring_view title);

// The process that owns a window (GetWindowThreadProcessId's process id).
inline unsigned long window_process_id(HWND window) { return hwnd_process_id(window); }

// Queues a message for the window and returns at once (PostMessageW). False
// when the window does not exist (no such window in this process, or the
// owning process is gone or does not list it), or for WM_COPYDATA, which can
// only be sent; errno says why.
WINMSG_API bool post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Has the window's handler run the message and returns its result
// (SendMessageW). A call on the GUI thread to one of its own windows runs the
// handler at once. Otherwise the caller waits; while the GUI thread waits it
// keeps running messages that other processes send to its windows, so two
// processes may send to each other from inside their handlers. A message to a
// window that does not exist, or whose process ends before it answers,
// returns 0 with errno set. WM_COPYDATA's lParam points to a COPYDATASTRUCT
// whose bytes are carried to the other process.
WINMSG_API LRESULT send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// send_message with a limit (SendMessageTimeoutW): gives up when the window
// of another process has not answered within `timeout_ms`, so a hung or
// stopped peer cannot hold the caller. True with the handler's result in
// *result (when given); false with errno ETIMEDOUT when time ran out (the
// handler may still run later; its answer is dropped), else as send_message
// sets it. A window of this process runs the handler at once, without a limit.
WINMSG_API bool send_message_timeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, unsigned timeout_ms,
                                     LRESULT* result);

// send_message(window, WM_COPYDATA, from, &record) with a record of `code`
// and the bytes.
WINMSG_API LRESULT send_copy_data(HWND window, HWND from, std::uint64_t code, std::string_view bytes);

// While a handler runs: the id of the process that sent or posted the
// message (this process for its own messages). 0 outside a handler.
WINMSG_API unsigned long message_sender_process_id();

// Asks the GUI thread's message loop to end with `exit_code`
// (PostQuitMessage): messages posted earlier run first.
WINMSG_API void post_quit_message(int exit_code);

// Runs the messages that are ready now, without waiting. Must be called on
// the GUI thread (or by the thread that will become it, before any window
// exists). Returns true when a quit request was taken, with its code in
// *exit_code.
WINMSG_API bool dispatch_ready_messages(int* exit_code);

// The message loop: waits for messages and runs them until a quit request,
// whose code it returns. GUI thread only.
WINMSG_API int run_message_loop();

// One descriptor that is readable whenever messages are ready to run (a GUI
// toolkit's loop watches it and calls dispatch_ready_messages()). Sets up the
// endpoint when there is none yet; owned by the layer, never closed by the
// caller.
WINMSG_API int message_fd();

}  // namespace platform
