// The buffers a thread reuses from one log line to the next, so that making
// a line allocates nothing once they have grown: the statement's text, the
// formatters' pieces and the finished line. Internal to the log kit.
#pragma once

#include <cstddef>
#include <string>

namespace logkit {

struct line_scratch {
  static constexpr std::size_t kMaxPieces = 8;
  std::string pieces[kMaxPieces];
  std::string line;
};

// Lends the calling thread's scratch, or a fresh one of its own when the
// thread's is in use (a destination that logs while its line is written) or
// already destroyed (a line made while the thread ends).
class scratch_lease {
 public:
  scratch_lease();
  ~scratch_lease();
  scratch_lease(const scratch_lease&) = delete;
  scratch_lease& operator=(const scratch_lease&) = delete;
  line_scratch& get() { return *scratch_; }

 private:
  line_scratch* scratch_;
  bool own_;
};

}  // namespace logkit
