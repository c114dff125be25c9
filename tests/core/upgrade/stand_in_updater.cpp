// A stand-in for the updater: appends its pid to the file named by
// $UPGRADE_TEST_MARKER (so every start is counted), takes the updater's
// single-instance lock (ending at once when another holds it), then holds
// the lock for $UPGRADE_TEST_HOLD_MS.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/named_lock.h"

int main() {
  if (const char* marker = std::getenv("UPGRADE_TEST_MARKER")) {
    std::ofstream out(marker, std::ios::app);
    out << ::getpid() << "\n";
  }
  platform::named_lock lock(L"X22X8CG0-18V7-3gn1-39I8-652L8Z15V7P5_bmbpuyy_mszlpc");
  if (!lock.try_lock()) return 0;
  if (const char* hold = std::getenv("UPGRADE_TEST_HOLD_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(hold)));
  return 0;
}
