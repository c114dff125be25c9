// The window-message layer inside one process: the GUI thread, other
// threads, the loop and its descriptor.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/winmsg/peer_check.h"
#include "platform/winmsg/window_messages.h"

using namespace platform;

namespace {

bool readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  // A zero timeout asks for the present state without waiting.
  return ::poll(&watched, 1, 0) == 1;
}

TEST(window_local, send_on_the_gui_thread_runs_the_handler_at_once) {
  std::vector<UINT> seen;
  const HWND window = create_window(L"local", [&](HWND self, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    seen.push_back(message);
    EXPECT_EQ(message_sender_process_id(), static_cast<unsigned long>(::getpid()));
    // A nested send to itself runs at once too.
    if (message == WM_USER) return send_message(self, WM_USER + 1, wparam, lparam) + 1;
    return static_cast<LRESULT>(wparam) * lparam;
  });
  // The outer call sends WM_USER + 1 with the same parameters, gets 6 * 7 = 42 from the inner call
  // and adds 1. In `seen`, WM_USER comes first because each call records its message before doing
  // anything else.
  EXPECT_EQ(send_message(window, WM_USER, 6, 7), 43);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_EQ(message_sender_process_id(), 0u) << "no sender outside a handler";
}

TEST(window_local, posts_from_other_threads_run_on_the_gui_thread_in_order) {
  const auto gui = std::this_thread::get_id();
  std::vector<WPARAM> order;
  const HWND window = create_window(L"", [&](HWND, UINT, WPARAM wparam, LPARAM) -> LRESULT {
    EXPECT_EQ(std::this_thread::get_id(), gui);
    order.push_back(wparam);
    return 0;
  });
  EXPECT_FALSE(readable(message_fd()));
  std::thread poster([&] {
    // The posting thread is joined before anything is dispatched, so this also shows that a post
    // does not wait for the GUI thread: all 100 are queued while that thread sits in join().
    for (WPARAM i = 0; i < 100; ++i) ASSERT_TRUE(post_message(window, WM_USER, i, 0));
  });
  poster.join();
  EXPECT_TRUE(readable(message_fd())) << "the descriptor tells the loop that posts wait";
  EXPECT_FALSE(dispatch_ready_messages(nullptr));
  // An ASSERT, because the loop below indexes 100 entries.
  ASSERT_EQ(order.size(), 100u);
  for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(readable(message_fd())) << "nothing left after the dispatch";
}

TEST(window_local, send_from_another_thread_waits_for_the_gui_thread) {
  const HWND window = create_window(L"", [](HWND, UINT, WPARAM wparam, LPARAM) -> LRESULT {
    return static_cast<LRESULT>(wparam) + 1;
  });
  std::atomic<LRESULT> answer{0};
  std::thread sender([&] { answer = send_message(window, WM_USER, 41, 0); });
  // The sender is blocked until this thread runs the handler, so joining it before this loop would
  // hang. 0 can stand for "no answer yet" because the handler's answer is 41 + 1 = 42.
  while (answer.load() == 0) {
    pollfd watched{message_fd(), POLLIN, 0};
    ::poll(&watched, 1, 100);
    dispatch_ready_messages(nullptr);
  }
  sender.join();
  EXPECT_EQ(answer.load(), 42);
}

// The quit is requested from inside the second handler call, so the loop must handle both posts to
// get there, and the code given to post_quit_message() becomes the loop's result.
TEST(window_local, run_message_loop_returns_the_quit_code_after_earlier_posts) {
  int handled = 0;
  const HWND window = create_window(L"", [&](HWND, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
    ++handled;
    if (message == WM_COMMAND && loword(wparam) == IDCANCEL) post_quit_message(IDCANCEL);
    return 0;
  });
  ASSERT_TRUE(post_message(window, WM_USER, 0, 0));
  ASSERT_TRUE(post_message(window, WM_COMMAND, make_wparam(IDCANCEL, 0), 0));
  EXPECT_EQ(run_message_loop(), IDCANCEL);
  EXPECT_EQ(handled, 2);
}

// The first WM_CLOSE destroys the window while its handler is still running, and the handler then
// goes on to return 5. The second WM_CLOSE was accepted while the window existed, but it is
// dropped at dispatch, so calls stays at 1.
TEST(window_local, a_handler_may_destroy_its_own_window) {
  int calls = 0;
  const HWND window = create_window(L"gone", [&](HWND self, UINT, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    EXPECT_TRUE(destroy_window(self));
    return 5;
  });
  ASSERT_TRUE(post_message(window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(post_message(window, WM_CLOSE, 0, 0));  // queued before the window went
  dispatch_ready_messages(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(is_window(window));
  EXPECT_EQ(find_window(L"gone"), 0u);
  // A send returns 0 both on failure and when a handler answers 0, so only errno tells them apart;
  // it is cleared first to keep an older value from passing the check.
  errno = 0;
  EXPECT_EQ(send_message(window, WM_USER, 0, 0), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(post_message(window, WM_USER, 0, 0));
}

// WM_COPYDATA carries a pointer in lparam, which is good only while the sender waits. A post
// returns before the handler runs, so it is refused with EINVAL. The handler answers with the
// length it sees, 4 for "four".
TEST(window_local, copy_data_can_only_be_sent) {
  const HWND window = create_window(L"", [](HWND, UINT, WPARAM, LPARAM lparam) -> LRESULT {
    return static_cast<LRESULT>(reinterpret_cast<const COPYDATASTRUCT*>(lparam)->cbData);
  });
  errno = 0;
  EXPECT_FALSE(post_message(window, WM_COPYDATA, 0, 0));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(send_copy_data(window, 0, 1, "four"), 4);
}

TEST(window_local, titles_and_handles) {
  const HWND first = create_window(L"Tarvin", nullptr);
  const HWND second = create_window(L"Tarvin", nullptr);
  EXPECT_EQ(hwnd_process_id(first), static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(window_process_id(first), static_cast<unsigned long>(::getpid()));
  EXPECT_NE(first, second);
  // Titles need not be unique. Once the first window is renamed, the same search falls through to
  // the second one, so the lookup follows the current titles and not those given at creation.
  EXPECT_EQ(find_window(L"Tarvin"), first) << "the first created wins";
  EXPECT_EQ(get_window_text(first), L"Tarvin");
  ASSERT_TRUE(set_window_text(first, L"Velmora_Item_Browser"));
  EXPECT_EQ(find_window(L"Tarvin"), second);
  EXPECT_EQ(find_window(L"Velmora_Item_Browser"), first);
  EXPECT_EQ(send_message(first, WM_USER, 0, 0), 0) << "a window without a handler answers 0";
  // This handle has the right process id but a window number that was not created here, so the
  // process part alone does not make a handle valid.
  EXPECT_FALSE(set_window_text(make_hwnd(::getpid(), 999), L"x"));
  EXPECT_FALSE(is_window(0));
}

// Both ids must be equal, and root gets no exception on either side: 0 with 1000 and 65534 with 0
// are both refused.
TEST(window_local, peer_allowed_admits_the_same_user_only) {
  EXPECT_TRUE(peer_allowed(1000, 1000));
  EXPECT_TRUE(peer_allowed(0, 0));
  EXPECT_FALSE(peer_allowed(0, 1000));
  EXPECT_FALSE(peer_allowed(65534, 0));
}

}  // namespace
