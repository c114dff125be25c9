/*
 * Assembles a caching proxy at construction and then lends it the worker thread that calls
 * execute. That call stays inside the server's run until stop_execute, coming from another thread,
 * stops the server both share.
 */
#include "assistant_core/http_seer_task.h"

#include <boost/make_shared.hpp>

#include "http/http_env.h"
#include "http/mem_cache.h"
#include "http/not_catch.h"
#include "http/power_caches_ctrl.h"
#include "http/server.h"

namespace orvia {

http_seer_task::http_seer_task(kestin_conf* conf) : http_seer_task(conf, listen_address, listen_port) {}

http_seer_task::http_seer_task(kestin_conf* conf, const std::string& address, const std::string& port)
    : http_seer_task(conf, address, port, conf->cache_path() + L"/seer/", boost::make_shared<http::not_catch>()) {}

http_seer_task::http_seer_task(kestin_conf* conf, const std::string& address, const std::string& port,
                               std::wstring cache_dir, boost::shared_ptr<http::catch_stg> catcher) {
  // The proxy logs are set up before the cache chain and the server are created.
  http::http_env::init_logs(conf->logs_path());
  cache_dir_ = std::move(cache_dir);
  // This limit is a variable of the http namespace, not of this proxy, so it holds for the whole
  // process.
  http::mem_cache_capacity = 1000;
  // Reads the member, since the cache_dir parameter has been moved from.
  http::strategy_pair stgs(boost::make_shared<http::power_caches_ctrl>(cache_dir_), std::move(catcher));
  server_ = boost::make_shared<http::server>(address, port, "", stgs);
}

http_seer_task::~http_seer_task() = default;

bool http_seer_task::execute(xlogger_holder*) {
  server_->run();
  return true;
}

bool http_seer_task::stop_execute(bool stop_for_good) {
  if (stop_for_good) server_->stop();
  return true;
}

unsigned short http_seer_task::port() const { return server_->port(); }

}  // namespace orvia
