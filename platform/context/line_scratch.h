// What a thread reuses from one log line to the next, so that making a line
// allocates nothing once the buffers have grown: the statement's text, the
// formatters' pieces, the finished line and the last rendered seconds of the
// time formatters. Internal to the log kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace logkit {

// The last rendered second of one time formatter.
struct second_text {
  std::uint64_t owner = 0;  // the formatter's id; 0 for an empty entry
  long long second = 0;
  unsigned char length = 0;
  char text[96];
};

struct line_scratch {
  static constexpr std::size_t kMaxPieces = 8;
  std::string pieces[kMaxPieces];
  std::string line;
};

struct thread_buffers {
  std::string statement;
  bool statement_in_use = false;
  line_scratch scratch;
  bool scratch_in_use = false;
  static constexpr int kCachedSeconds = 4;
  second_text seconds[kCachedSeconds];
  unsigned next_second = 0;
};

// The calling thread's buffers, made on first use; null once the thread has
// started to end (a line made by a destructor then uses buffers of its own).
thread_buffers* this_thread_buffers();

// Lends the calling thread's scratch, or a fresh one of its own when the
// thread's is in use (a destination that logs while its line is written) or
// gone.
class scratch_lease {
 public:
  scratch_lease();
  ~scratch_lease();
  scratch_lease(const scratch_lease&) = delete;
  scratch_lease& operator=(const scratch_lease&) = delete;
  line_scratch& get() { return *scratch_; }

 private:
  line_scratch* scratch_;
  thread_buffers* lent_from_;  // null when the scratch is the lease's own
};

}  // namespace logkit
