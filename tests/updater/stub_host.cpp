// A stand-in for the host program the updater replaces. Each start appends
// "started <pid>" to $UPDATER_TEST_DIR/host.log; a close request (SIGTERM)
// appends "closed <pid>" and ends it, unless $UPDATER_TEST_HOST_STUBBORN is
// set, when it stays until killed. The test gives it a version block.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

volatile sig_atomic_t asked_to_close = 0;

void note(const std::string& what) {
  const char* dir = std::getenv("UPDATER_TEST_DIR");
  if (dir == nullptr) return;
  std::ofstream(std::string(dir) + "/host.log", std::ios::app) << what << " " << ::getpid() << "\n";
}

}  // namespace

int main() {
  if (std::getenv("UPDATER_TEST_HOST_STUBBORN") != nullptr) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    struct sigaction on_term {};
    on_term.sa_handler = [](int) { asked_to_close = 1; };
    ::sigaction(SIGTERM, &on_term, nullptr);
  }
  note("started");
  while (!asked_to_close) ::pause();
  note("closed");
  return 0;
}
