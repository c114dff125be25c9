// Writing to a descriptor without waiting for its reader: a pipe nobody
// reads, a pipe whose reader has gone, a socket, a file.
#include "platform/nonblocking_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/child_process.h"

using namespace platform;

namespace {

// Far more than a pipe or a socket buffer holds.
const std::string kMuch(4 << 20, 'x');

TEST(nonblocking_output, a_pipe_nobody_reads_takes_what_fits_and_no_more) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  {
    nonblocking_output out(fds[1]);
    const std::size_t taken = out.write_now(kMuch);
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, kMuch.size());
    EXPECT_EQ(out.write_now("more"), 0u);
    // What was taken is there to read, and room comes back.
    char buffer[4096];
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
    EXPECT_GT(out.write_now("more"), 0u);
  }
  // The descriptor's own flags are untouched: it still blocks.
  EXPECT_EQ(::fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(nonblocking_output, a_pipe_whose_reader_has_gone_takes_nothing) {
  const auto before = ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  {
    nonblocking_output out(fds[1]);
    EXPECT_EQ(out.write_now("line\n"), 0u);
  }
  ::close(fds[1]);
  ::signal(SIGPIPE, before);
}

TEST(nonblocking_output, a_socket_nobody_reads_takes_what_fits_and_one_that_went_raises_no_sigpipe) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  {
    nonblocking_output out(fds[0]);
    const std::size_t taken = out.write_now(kMuch);
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, kMuch.size());
    ::close(fds[1]);
    // SIGPIPE is not ignored here: a send that raised it would end the test.
    EXPECT_EQ(out.write_now("line\n"), 0u);
  }
  ::close(fds[0]);
}

TEST(nonblocking_output, a_file_takes_everything_at_its_end) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/err";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "first\n", 6), 6);
  {
    nonblocking_output out(fd);
    EXPECT_EQ(out.write_now("second\n"), 7u);
  }
  ::close(fd);
  EXPECT_EQ(test_support::read_file(path), "first\nsecond\n");
}

}  // namespace
