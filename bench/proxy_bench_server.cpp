// The proxy server alone, for bench/proxy_bench.sh: listens on 127.0.0.1 on
// a port the system picks (or the one given as the first argument), prints
// that port on a line of its own, and serves on one I/O thread with capture
// off until SIGINT or SIGTERM. Caching is off, or, with a cache folder as the
// second argument, the proxy's cache chain over that folder (memory cache of
// 1000 entries, as the seer tasks set it). Log lines below error level are
// dropped, as the proxy's own log set-up does outside debugging.

#include <boost/make_shared.hpp>
#include <iostream>
#include <thread>

#include "bench/bench_server_signals.h"
#include "common/str_utls.h"
#include "http/mem_cache.h"
#include "http/not_catch.h"
#include "http/power_caches_ctrl.h"
#include "http/server.h"

int main(int argc, char** argv) {
  for (auto kind : {log_def::main_log, log_def::fps_log, log_def::data_log}) {
    if (xlogger_holder* log = log_ins(kind)) *log->level = orvia::log_error;
  }
  const sigset_t stop_signals = bench::block_stop_signals();

  boost::shared_ptr<http::caches_ctrl> caches = boost::make_shared<http::no_caches_ctrl>();
  if (argc > 2) {
    http::mem_cache_capacity = 1000;
    const std::string folder = argv[2];
    caches = boost::make_shared<http::power_caches_ctrl>(orvia::multibyte_to_wstring(folder, orvia::kCodePageUtf8));
  }
  http::server proxy("127.0.0.1", argc > 1 ? argv[1] : "0", "",
                     http::strategy_pair(caches, boost::make_shared<http::not_catch>()));
  std::cout << proxy.port() << std::endl;
  std::thread io([&proxy] { proxy.run(); });
  bench::wait_for_stop_signal(stop_signals);
  proxy.stop();
  io.join();
  return 0;
}
