// A second process for the notice store's tests: waits until the file
// argv[2] exists (so that several peers start together), then opens the
// notice store at argv[1] and adds argv[3] notices, one at a time.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>

#include "bus/brenmar/notice_store_svc.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!boost::filesystem::exists(argv[2])) {
    if (std::chrono::steady_clock::now() > deadline) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  try {
    orvia::notice_store_svc store(argv[1], nullptr);
    const int notices = std::atoi(argv[3]);
    for (int n = 0; n < notices; ++n) {
      orvia::notice_msg notice(1700000000 + n, L"peer", 1, L"title", L"content", L"");
      store.add(&notice);
    }
  } catch (const CppSQLite3Exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
