// Makes the global operator delete of this test binary linger while a
// scope of the calling thread asks for it: a delete called by a library's
// code (the last Release of a COM object frees the object, then returns
// through the library) then stays a moment inside the library's call, as a
// thread preempted there would. The binary replaces the global operator
// delete for that; outside such a scope it frees at once through the next
// definition (the standard library's, or the sanitizer's).
#pragma once

#include <chrono>

namespace memctrl_test {

// While it lives, every operator delete on this thread waits `pause` first.
class lingering_deletes {
 public:
  explicit lingering_deletes(std::chrono::microseconds pause);
  ~lingering_deletes();
  lingering_deletes(const lingering_deletes&) = delete;
  lingering_deletes& operator=(const lingering_deletes&) = delete;
};

}  // namespace memctrl_test
