// The seer task's proxy alone, for bench/proxy_bench.sh: the assistant's
// caching proxy (interceptor, memory and file caches, no capture) with its
// logs and file cache below the data folder given as the first argument;
// listens on 127.0.0.1 on the port given (or one the system picks), prints
// that port on a line of its own, and serves on one worker thread until
// SIGINT or SIGTERM.
//
//   seer_bench_server [PORT] DATA_FOLDER
#include <sys/stat.h>

#include <iostream>
#include <thread>

#include "assistant_core/http_seer_task.h"
#include "bench/bench_server_signals.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: seer_bench_server [PORT] DATA_FOLDER\n";
    return 2;
  }
  const std::string port = argc == 3 ? argv[1] : "0";
  const std::string data = argv[argc - 1];
  const sigset_t stop_signals = bench::block_stop_signals();

  ::mkdir(data.c_str(), 0700);
  ::mkdir((data + "/logs").c_str(), 0700);
  orvia::kestin_conf conf;
  conf.appdata_home = platform::utf8_to_wide(data);
  orvia::http_seer_task seer(&conf, "127.0.0.1", port);
  std::cout << seer.port() << std::endl;
  std::thread worker([&seer] { seer.execute(nullptr); });
  bench::wait_for_stop_signal(stop_signals);
  seer.stop_execute(true);
  worker.join();
  return 0;
}
