// The peer program as a child of the test: commands go to its stdin, answers
// come from its stdout. While the test waits for an answer it keeps running
// its own windows' messages, as a GUI thread must.
#pragma once

#include <string>

namespace winmsg_test {

class peer_process {
 public:
  peer_process();
  ~peer_process();  // asks the peer to quit and reaps it
  peer_process(const peer_process&) = delete;
  peer_process& operator=(const peer_process&) = delete;

  int pid() const { return pid_; }
  // Writes one command line.
  void command(const std::string& line);
  // The next line of the peer's output; "" when it ended. Runs this
  // process's messages while waiting; gives up (returning "") after 20 s.
  std::string read_line();
  // command() then read_line().
  std::string ask(const std::string& line);
  // Waits for the peer to end; its exit code.
  int wait();

 private:
  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  bool reaped_ = false;
  int exit_code_ = -1;
};

}  // namespace winmsg_test
