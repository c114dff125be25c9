// Runs a program of the build as a real child process and collects what it
// wrote, for tests that need a second process (named locks, the inter-process
// map, log set-ups that must start from a fresh process).
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct child_result {
  int exit_code = -1;  // the exit status, or -1 when it died of a signal
  std::string out;     // everything written to stdout
  std::string err;     // everything written to stderr
};

// Runs `program` with `args` (argv[1]...), no shell, and waits for it.
child_result run_child(const std::string& program, const std::vector<std::string>& args);

// A child that keeps running while the test works: started with a pipe on
// its stdin and stdout. Reading a line waits for the child to write one.
class running_child {
 public:
  running_child(const std::string& program, const std::vector<std::string>& args);
  ~running_child();  // closes stdin and reaps the child
  running_child(const running_child&) = delete;
  running_child& operator=(const running_child&) = delete;

  // One line of the child's stdout without its line end; "" at end of file.
  std::string read_line();
  // Writes `text` to the child's stdin (a child that is gone is no error).
  void write(const std::string& text);
  // Sends the signal `number` to the child.
  void send_signal(int number);
  // Closes the child's stdin and waits for it, keeping what it still writes
  // for read_line (so a child that writes much never blocks on a full pipe);
  // returns its exit code.
  int finish();

 private:
  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  bool finished_ = false;
  int exit_code_ = -1;
};

// The folder of the running test binary, where the build puts its peers.
std::string binary_folder();

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads a whole file; "" when it does not exist.
std::string read_file(const std::string& path);

// How many times `part` (not empty) stands in `text`.
int count_of(const std::string& text, const std::string& part);

// The permission bits of a file (07777 mask); 0 when it does not exist.
unsigned file_mode(const std::string& path);

}  // namespace test_support
