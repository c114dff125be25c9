// What the bench servers of bench/proxy_bench.sh share: SIGINT and SIGTERM
// are blocked on every thread (so the main thread can wait for them) and
// SIGPIPE is ignored (a client that goes away must not end the server).
#pragma once

#include <signal.h>

namespace bench {

// Call first in main, before any thread starts; returns the stop signals
// for wait_for_stop_signal.
inline sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stop_signals;
}

// Returns once one of `stop_signals` has arrived.
inline void wait_for_stop_signal(const sigset_t& stop_signals) {
  int received = 0;
  sigwait(&stop_signals, &received);
}

}  // namespace bench
