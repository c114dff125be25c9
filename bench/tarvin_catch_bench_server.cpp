// The browser's capture proxy alone, for bench/proxy_bench.sh: a proxy
// server on one I/O thread whose capture strategy is tarvin_catch over the
// farm game's rules (capture "on"), or the strategy that captures nothing
// (capture "off"); no caches. With capture on, the browser environment is
// started for one farm account over the data folder given (the settings
// archive is published into the inter-process map, as the launcher does),
// and the rows go to farm.db in its account folder. Listens on 127.0.0.1 on
// a port the system picks, prints that port and, with capture on, the path
// of farm.db, each on a line of its own, and serves until SIGINT or SIGTERM.
// Log lines below error level are dropped.
//
//   tarvin_catch_bench_server on|off DATA_FOLDER

#include <boost/make_shared.hpp>
#include <iostream>
#include <thread>

#include "bench/bench_server_signals.h"
#include "browser/catch_rule.h"
#include "browser/farm_store.h"
#include "browser/tarvin_catch.h"
#include "browser/tarvin_env.h"
#include "common/conf_archive.h"
#include "common/str_utls.h"
#include "http/not_catch.h"
#include "http/server.h"
#include "platform/context/ipc_context.h"

namespace {

// The farm store of a fresh environment below `data`; its path.
std::string start_farm_environment(const std::string& data) {
  orvia::kestin_conf conf;
  conf.appdata_home = orvia::multibyte_to_wstring(data, orvia::kCodePageUtf8);
  conf.kestin_home = conf.appdata_home + L"/install";
  orvia::ipc::context::create();
  orvia::ipc::context::ins().set_impl(L"kestin_conf", orvia::to_archive_text(conf));
  orvia::game_account account;
  account.isp = L"qq";
  account.game = L"qqfarm";
  account.service = L"s1";
  account.username = L"10001";
  orvia::tarvin_env::ins()->init_start(account, nullptr);
  const std::string db = orvia::wstring_to_multibyte(orvia::tarvin_env::ins()->account_file(L"farm.db"),
                                                     orvia::kCodePageUtf8);
  orvia::open_farm_db(db);
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "on" && std::string(argv[1]) != "off")) {
    std::cerr << "usage: tarvin_catch_bench_server on|off DATA_FOLDER\n";
    return 2;
  }
  const bool capture = std::string(argv[1]) == "on";
  for (auto kind : {log_def::main_log, log_def::fps_log, log_def::data_log}) {
    if (xlogger_holder* log = log_ins(kind)) *log->level = orvia::log_error;
  }
  const sigset_t stop_signals = bench::block_stop_signals();

  boost::shared_ptr<http::catch_stg> catcher = boost::make_shared<http::not_catch>();
  std::string db;
  if (capture) {
    db = start_farm_environment(argv[2]);
    orvia::qqfarm_rule_manager manager;
    catcher = boost::make_shared<orvia::tarvin_catch>(manager.get_rules());
  }
  http::server proxy("127.0.0.1", "0", "",
                     http::strategy_pair(boost::make_shared<http::no_caches_ctrl>(), catcher));
  std::cout << proxy.port() << std::endl;
  if (capture) std::cout << db << std::endl;
  std::thread io([&proxy] { proxy.run(); });
  bench::wait_for_stop_signal(stop_signals);
  proxy.stop();
  io.join();
  return 0;
}
