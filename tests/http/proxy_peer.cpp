// The proxy in a process of its own, for tests that look at that process
// from outside (its memory): the cache chain over DATA_FOLDER/cache, the
// proxy's logs in DATA_FOLDER/logs, no capture. Listens on 127.0.0.1 on a
// port the system picks and prints it on a line of its own; then answers
// each line "memory" on stdin with "<resident bytes> <peak resident bytes>";
// stops at the end of stdin.
//
//   proxy_peer DATA_FOLDER
#include <sys/stat.h>

#include <boost/make_shared.hpp>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "http/http_env.h"
#include "http/not_catch.h"
#include "http/power_caches_ctrl.h"
#include "http/server.h"
#include "platform/memory_status.h"
#include "platform/text.h"

namespace {

std::string memory_line() {
  std::ifstream in("/proc/self/status");
  std::stringstream status;
  status << in.rdbuf();
  const std::string text = status.str();
  return std::to_string(platform::proc_field_bytes(text, "VmRSS").value_or(0)) + " " +
         std::to_string(platform::proc_field_bytes(text, "VmHWM").value_or(0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: proxy_peer DATA_FOLDER\n";
    return 2;
  }
  const std::string data = argv[1];
  ::mkdir(data.c_str(), 0700);
  ::mkdir((data + "/logs").c_str(), 0700);
  ::mkdir((data + "/cache").c_str(), 0700);
  http::http_env::init_logs(platform::utf8_to_wide(data + "/logs"));
  http::server proxy("127.0.0.1", "0", "",
                     http::strategy_pair(boost::make_shared<http::power_caches_ctrl>(platform::utf8_to_wide(data + "/cache")),
                                         boost::make_shared<http::not_catch>()));
  std::thread io([&proxy] { proxy.run(); });
  std::cout << proxy.port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "memory") std::cout << memory_line() << std::endl;
  }
  proxy.stop();
  io.join();
  return 0;
}
