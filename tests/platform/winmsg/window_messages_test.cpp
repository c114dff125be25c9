// The window-message layer between two real processes: this test and the
// peer program (winmsg_peer.cpp).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "platform/winmsg/message_frame.h"
#include "platform/winmsg/window_list.h"
#include "platform/winmsg/window_messages.h"
#include "tests/platform/winmsg/peer_process.h"
#include "tests/platform/winmsg/winmsg_test_kit.h"
#include "tests/support/child_process.h"
#include "tests/support/folder_for_user.h"

extern char** environ;

using namespace platform;
using winmsg_test::peer_process;

namespace {

// The value after the first word of a peer's answer ("hwnd 123" -> 123).
std::uint64_t value_of(const std::string& line, const std::string& word) {
  std::istringstream in(line);
  std::string first;
  std::uint64_t value = 0;
  in >> first >> value;
  // A wrong word is reported with the whole line, and the test goes on. An empty line, which
  // read_line() gives when the peer has ended, fails here too and yields 0.
  EXPECT_EQ(first, word) << line;
  return value;
}

std::string send_line(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
  return std::to_string(target) + " " + std::to_string(message) + " " + std::to_string(wparam) + " " +
         std::to_string(lparam);
}

// This process's window, answering like the peer's.
struct own_window {
  std::vector<std::string> copies;
  HWND handle = 0;
  own_window() {
    // The handler holds this object's address, so a copied or moved own_window would still have
    // its messages recorded in the old one.
    handle = create_window(L"winmsg-test", [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // The peer answers an echo with wparam + lparam. Here wparam is multiplied by 100, so a
      // result shows which side's handler produced it.
      if (message == winmsg_test::peer_echo) return static_cast<LRESULT>(wparam) * 100 + lparam;
      if (message == winmsg_test::peer_call_back) {
        // wparam names the window to send to and lparam becomes the wparam of that echo. The added
        // 1000 proves that the result passed through this handler and did not come straight from
        // the echo.
        return send_message(static_cast<HWND>(wparam), winmsg_test::peer_echo, static_cast<WPARAM>(lparam), 1) + 1000;
      }
      if (message == WM_COPYDATA) {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        // The length is passed explicitly, so zero bytes inside the data do not cut the copy
        // short.
        copies.emplace_back(static_cast<const char*>(record->lpData), record->cbData);
        return 77;
      }
      return 0;
    });
  }
};

TEST(window_messages, find_by_title_while_registered_and_not_after) {
  peer_process peer;
  const HWND window = value_of(peer.ask("create Tarvin"), "hwnd");
  EXPECT_EQ(hwnd_process_id(window), static_cast<std::uint32_t>(peer.pid()));
  EXPECT_EQ(find_window(L"Tarvin"), window);
  // A title must match as a whole; a prefix finds nothing.
  EXPECT_EQ(find_window(L"Tarvi"), 0u);
  EXPECT_TRUE(is_window(window));

  EXPECT_EQ(peer.ask("destroy"), "destroyed");
  EXPECT_EQ(find_window(L"Tarvin"), 0u);
  EXPECT_FALSE(is_window(window));

  const HWND again = value_of(peer.ask("create Tarvin"), "hwnd");
  // The same title gets a new handle, so a handle kept from the destroyed window cannot reach its
  // successor.
  EXPECT_NE(again, window);
  EXPECT_EQ(find_window(L"Tarvin"), again);
  peer.command("quit");
  // The checks below need the process to be gone, and command() returns without waiting. No
  // "destroy" is sent this time, so the window has to vanish with its process.
  peer.wait();
  EXPECT_EQ(find_window(L"Tarvin"), 0u) << "a window of an ended process is not found";
  EXPECT_FALSE(is_window(again));
}

TEST(window_messages, find_by_title_works_both_ways_and_skips_child_windows) {
  peer_process peer;
  own_window mine;
  ASSERT_TRUE(set_window_text(mine.handle, L"自动升级"));
  // The handle is not needed, but the answer must still be read: answers are matched to commands
  // by order alone, and an unread line would be taken for the reply to "find".
  value_of(peer.ask("create Pallisk"), "hwnd");
  EXPECT_EQ(value_of(peer.ask("find 自动升级"), "found"), mine.handle);
  EXPECT_EQ(find_window(L"自动升级"), mine.handle);
  // Only the parent changes here, not the title, so the next search misses the window because it
  // is now a child.
  ASSERT_TRUE(set_window_parent(mine.handle, 1));
  EXPECT_EQ(value_of(peer.ask("find 自动升级"), "found"), 0u) << "a child window is not found by title";
}

TEST(window_messages, post_arrives_with_the_senders_process_id) {
  peer_process peer;
  const HWND window = value_of(peer.ask("create peer"), "hwnd");
  ASSERT_TRUE(post_message(window, winmsg_test::peer_posted, 7, -3));
  ASSERT_TRUE(post_message(window, WM_USER + 500, 0, 0));
  // The peer prints these lines on its own as posts arrive, so they are fetched with read_line()
  // and no command. 32771 is the number of peer_posted, and 1524 is WM_USER, 1024, plus 500. The
  // -3 shows that lparam keeps its sign.
  EXPECT_EQ(peer.read_line(), "got 32771 7 -3 from " + std::to_string(::getpid()));
  EXPECT_EQ(peer.read_line(), "got 1524 0 0 from " + std::to_string(::getpid())) << "posts keep their order";
}

TEST(window_messages, send_returns_the_handlers_result) {
  peer_process peer;
  const HWND window = value_of(peer.ask("create peer"), "hwnd");
  // The values probe the width and sign of the parameters: ~0 >> 1 is the largest value a signed
  // result can hold, 5 with -9 gives -4, and 2^31 + 2^40 would lose its upper part if anything
  // were cut to 32 bits.
  const struct {
    WPARAM wparam;
    LPARAM lparam;
  } cases[] = {{0, 0}, {11035, 4242}, {~WPARAM{0} >> 1, 0}, {5, -9}, {1u << 31, 1LL << 40}};
  for (const auto& each : cases) {
    errno = 0;
    EXPECT_EQ(send_message(window, winmsg_test::peer_echo, each.wparam, each.lparam),
              static_cast<LRESULT>(each.wparam) + each.lparam);
  }
}

// In the first send the peer calls back with wparam 5 and lparam 1, our window answers 5 * 100 + 1
// = 501, and the peer adds 1000. In the second our handler sends 7 and 1 to the peer, gets 8 and
// adds 1000, which makes 1008. Either direction would hang if a thread waiting for an answer did
// not also serve incoming sends.
TEST(window_messages, send_answered_by_a_send_back_inside_the_handler) {
  peer_process peer;
  own_window mine;
  const HWND window = value_of(peer.ask("create peer"), "hwnd");
  // This thread waits for the peer, whose handler sends back to us.
  EXPECT_EQ(send_message(window, winmsg_test::peer_call_back, mine.handle, 5), 501 + 1000);
  // And the other way round: the peer waits while our handler sends to it.
  EXPECT_EQ(peer.ask("send " + send_line(mine.handle, winmsg_test::peer_call_back, window, 7)), "result 1008");
}

TEST(window_messages, send_with_a_limit_gives_up_on_a_hung_window_and_never_takes_its_late_answer) {
  peer_process peer;
  const HWND window = value_of(peer.ask("create peer"), "hwnd");
  LRESULT result = -1;
  EXPECT_TRUE(send_message_timeout(window, winmsg_test::peer_echo, 2, 3, 1000, &result));
  EXPECT_EQ(result, 5);

  const auto start = std::chrono::steady_clock::now();
  errno = 0;
  // The handler sleeps for 5000 ms and the limit is 200 ms, so the send gives up while the peer is
  // still inside the handler.
  EXPECT_FALSE(send_message_timeout(window, winmsg_test::peer_sleep, 5000, 0, 200, &result));
  EXPECT_EQ(errno, ETIMEDOUT);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Slightly less than the 200 ms limit, to allow for rounding in the timers.
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  // Well short of the handler's 5 s, with room for a busy machine.
  EXPECT_LT(waited, std::chrono::milliseconds(3500)) << "the limit did not hold";

  // The hung handler's 999, when it comes, is no answer to a later send.
  EXPECT_EQ(send_message(window, winmsg_test::peer_echo, 4, 5), 9);
  // A limited send works again after one has timed out, so the timeout does not leave the
  // connection to the peer unusable.
  EXPECT_TRUE(send_message_timeout(window, winmsg_test::peer_echo, 1, 1, 5000, &result));
  EXPECT_EQ(result, 2);

  // A window that does not exist fails at once, not at the limit.
  errno = 0;
  // The handle's process id lies a million above ours. Only "not a timeout" is checked, so the
  // test does not depend on which error is reported.
  EXPECT_FALSE(send_message_timeout(make_hwnd(static_cast<std::uint32_t>(::getpid()) + 1000000u, 1), winmsg_test::peer_echo,
                                    1, 1, 5000, &result));
  EXPECT_NE(errno, ETIMEDOUT);
}

TEST(window_messages, copy_data_arrives_byte_for_byte) {
  peer_process peer;
  own_window mine;
  const HWND window = value_of(peer.ask("create peer"), "hwnd");
  std::string all_bytes;
  // All 256 byte values, among them zero and newline, which would show any handling of the data as
  // text.
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  std::string large(1 << 20, '\0');
  // The fixed seed gives the same megabyte on each run, so a failure can be repeated.
  std::mt19937 random(20);
  for (char& c : large) c = static_cast<char>(random());
  const struct {
    std::uint64_t code;
    std::string bytes;
  } cases[] = {{0, ""}, {200, "abc"}, {1, all_bytes}, {2, std::string(4116, '\x5a')}, {~std::uint64_t{0}, large}};
  for (const auto& each : cases) {
    // The peer's handler answers with the number of bytes it received. The line it prints then has
    // to match in code, content and sender, so a right length with wrong bytes still fails.
    EXPECT_EQ(send_copy_data(window, mine.handle, each.code, each.bytes), static_cast<LRESULT>(each.bytes.size()));
    EXPECT_EQ(peer.read_line(), "copy " + std::to_string(each.code) + " " + winmsg_test::bytes_text(each.bytes) + " from " +
                                    std::to_string(::getpid()));
  }
  // And into this process.
  EXPECT_EQ(peer.ask("copy " + std::to_string(mine.handle) + " 200 " + winmsg_test::to_hex(all_bytes)), "result 77");
  // The command carried the bytes as hex, because a raw newline among them would have ended the
  // command line early. The 77 came from own_window's handler, which stored the single copy
  // checked here.
  ASSERT_EQ(mine.copies.size(), 1u);
  EXPECT_EQ(mine.copies[0], all_bytes);
}

// Two ways for a window to be gone: destroyed while its process lives on, and left behind by a
// process that has ended. A post reports ENOENT in both.
TEST(window_messages, post_to_a_window_that_no_longer_exists_fails) {
  peer_process peer;
  const HWND window = value_of(peer.ask("create peer"), "hwnd");
  EXPECT_EQ(peer.ask("destroy"), "destroyed");
  errno = 0;
  EXPECT_FALSE(post_message(window, winmsg_test::peer_posted, 1, 2));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(send_message(window, winmsg_test::peer_echo, 1, 2), 0);
  EXPECT_EQ(errno, ENOENT);

  const HWND second = value_of(peer.ask("create peer"), "hwnd");
  peer.command("quit");
  peer.wait();
  errno = 0;
  EXPECT_FALSE(post_message(second, winmsg_test::peer_posted, 1, 2));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(send_message(second, winmsg_test::peer_echo, 1, 2), 0);
  EXPECT_NE(errno, 0);
}

TEST(window_messages, the_peer_posts_and_sends_to_this_process) {
  peer_process peer;
  std::vector<unsigned long> senders;
  const HWND mine = create_window(L"", [&](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    senders.push_back(message_sender_process_id());
    // A difference rather than a sum, so swapped parameters would show: 50 - 8 is 42, the other
    // way round -42.
    return message == winmsg_test::peer_echo ? static_cast<LRESULT>(wparam) - lparam : 0;
  });
  EXPECT_EQ(peer.ask("send " + send_line(mine, winmsg_test::peer_echo, 50, 8)), "result 42");
  EXPECT_EQ(peer.ask("post " + send_line(mine, winmsg_test::peer_posted, 0, 0)), "posted 1");
  // "posted 1" says only that the post was accepted; our handler may not have run yet. Each
  // harmless "find" makes read_line() dispatch this process's messages while it waits, and 500
  // rounds bound the loop if the post never comes.
  for (int i = 0; i < 500 && senders.size() < 2; ++i) peer.ask("find nothing");
  ASSERT_EQ(senders.size(), 2u);
  EXPECT_EQ(senders[0], static_cast<unsigned long>(peer.pid()));
  EXPECT_EQ(senders[1], static_cast<unsigned long>(peer.pid()));
}

// A process of another user connects (through a link to the socket that it
// may open) and sends; nothing it sends runs, and it gets no answer.
TEST(window_messages, peer_of_another_user_is_refused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user; peer_allowed is tested alone";
  int calls = 0;
  test_support::folder_for_user open_folder(65534, 65534);
  if (!open_folder.made()) GTEST_SKIP() << open_folder.reason();
  create_window(L"refuser", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
  const std::string socket_path = endpoint_socket_path(windows_folder(), static_cast<std::uint32_t>(::getpid()));
  const std::string link_path = open_folder.path() + "/endpoint.sock";
  // A hard link names the same socket, so the mode set below applies to it under both paths.
  // Connecting needs write permission on the socket; with that granted, the refusal has to come
  // from the endpoint and not from the file system.
  ASSERT_EQ(::link(socket_path.c_str(), link_path.c_str()), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(link_path.c_str(), 0666), 0);

  const pid_t child = ::fork();
  // The group is changed before the user, since after setuid() the process no longer has the right
  // to change it. The child leaves through _exit(), which skips the exit handlers and destructors
  // it shares with the test by fork().
  if (child == 0) {
    // 2: could not become the other user; 3: could not connect; 0: refused
    // (no answer); 1: answered.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, link_path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    std::string bytes;
    // The two frames fail in different ways if let in: the post would raise `calls` in the parent,
    // and the send would bring back an answer for the child to read.
    message_frame frame;
    frame.kind = frame_kind::post;
    frame.window = 1;
    frame.message = winmsg_test::peer_posted;
    encode_frame(frame, bytes);
    frame.kind = frame_kind::send;
    frame.sequence = 1;
    encode_frame(frame, bytes);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    char answer[64];
    ::_exit(::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0);
  }
  int status = 0;
  // The parent must keep dispatching instead of blocking in waitpid(), because its endpoint is
  // served from here, while the child sits in recv() until it is answered or cut off.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    dispatch_ready_messages(nullptr);
    ::usleep(1000);
  }
  // One more round after the child has ended, so that a frame still waiting would run and be
  // counted before `calls` is checked.
  dispatch_ready_messages(nullptr);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: setuid failed, 3: connect failed, 1: it was answered";
  EXPECT_EQ(calls, 0);
}

// The other way round: an endpoint of another user is refused by the
// sender, so nothing is ever written to it. The peer program runs as that
// user with a runtime folder of its own, from a copy that user can reach
// (the build's folder may lie where it cannot go).
TEST(window_messages, endpoint_of_another_user_is_refused_by_the_sender) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user; peer_allowed is tested alone";
  test_support::folder_for_user open_folder(65534, 65534);
  if (!open_folder.made()) GTEST_SKIP() << open_folder.reason();
  const std::string program = open_folder.copy_program("winmsg_peer");
  ASSERT_FALSE(program.empty()) << open_folder.reason();
  const std::string other_runtime = open_folder.path() + "/other";
  ASSERT_EQ(::mkdir(other_runtime.c_str(), 0700), 0);
  // The folder is made by root with mode 0700, so without this change of owner the peer could not
  // create its files in it.
  ASSERT_EQ(::chown(other_runtime.c_str(), 65534, 65534), 0);
  // The peer's environment: this one with its own runtime folder, and the
  // copied libraries first. Made before the fork: the child only execs.
  std::vector<std::string> variables = {"XDG_RUNTIME_DIR=" + other_runtime, "LD_LIBRARY_PATH=" + open_folder.path()};
  for (char** each = environ; *each != nullptr; ++each) {
    const std::string variable = *each;
    // The old values of both variables are left out, so each name occurs once and the peer sees
    // the new value.
    if (variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 && variable.rfind("LD_LIBRARY_PATH=", 0) != 0)
      variables.push_back(variable);
  }
  std::vector<char*> peer_environment;
  // The pointers lead into the strings of `variables`, so they are taken only once that vector is
  // complete; a later push_back could move the strings.
  for (std::string& variable : variables) peer_environment.push_back(variable.data());
  peer_environment.push_back(nullptr);
  char* const peer_arguments[] = {const_cast<char*>(program.c_str()), nullptr};
  int to_peer[2], from_peer[2];
  // Close-on-exec keeps the peer from holding the write end of its own stdin. With a copy of it
  // open, the peer would not see the end of input when this process closes its end.
  ASSERT_EQ(::pipe2(to_peer, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_peer, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(to_peer[0], STDIN_FILENO);
    ::dup2(from_peer[1], STDOUT_FILENO);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::execve(program.c_str(), peer_arguments, peer_environment.data());
    ::_exit(3);
  }
  ::close(to_peer[0]);
  ::close(from_peer[1]);
  const std::string create = "create other user's\n";
  ASSERT_EQ(::write(to_peer[1], create.data(), create.size()), static_cast<ssize_t>(create.size()));
  std::string line;
  // Reading one byte at a time stops exactly after the newline. A larger read could swallow later
  // output, which has to stay in the pipe for the check of `rest`.
  char c;
  while (::read(from_peer[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  const HWND window = value_of(line, "hwnd");
  const auto pid = static_cast<std::uint32_t>(child);
  ASSERT_EQ(hwnd_process_id(window), pid);

  // Its files appear among this user's endpoints (links to the same files).
  const std::string theirs = other_runtime + "/velmora/windows";
  const std::string ours = windows_folder();
  // The three functions share one signature, so the loop can call each for both folders. The paths
  // are built from the process id, so the links carry the peer's id, the same one its handle
  // contains.
  for (const auto& path_of : {&endpoint_socket_path, &window_list_path, &endpoint_lock_path}) {
    ASSERT_EQ(::link(path_of(theirs, pid).c_str(), path_of(ours, pid).c_str()), 0) << std::strerror(errno);
  }
  // The lookup accepts the window, so the failures below come from the check of the endpoint's
  // owner. EPERM, not ENOENT, confirms that.
  EXPECT_TRUE(is_window(window)) << "listed by a live endpoint";
  errno = 0;
  EXPECT_FALSE(post_message(window, winmsg_test::peer_posted, 0, 0));
  EXPECT_EQ(errno, EPERM);
  errno = 0;
  EXPECT_EQ(send_message(window, winmsg_test::peer_echo, 1, 2), 0);
  EXPECT_EQ(errno, EPERM);
  ::close(to_peer[1]);  // the peer ends at the end of its input
  // The peer's output is read to its end, so even a line printed just before it exits would be
  // caught.
  std::string rest;
  while (::read(from_peer[0], &c, 1) == 1) rest.push_back(c);
  ::close(from_peer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(rest, "") << "the peer received nothing";
  // Exit code 0 also rules out 2, the change of user failed, and 3, the program could not be
  // started.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
