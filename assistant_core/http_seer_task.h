// The seer task: a local caching proxy (interceptor, memory and file caches,
// no capture) served on the worker thread that runs the task. Accept it once
// as a real-time task; stopping the unit stops the proxy:
//
//   arch.accept_realtime_task(boost::make_shared<orvia::http_seer_task>(conf), orvia::task_def::realtime_run);
//
// execute runs on one worker thread, which becomes the proxy's I/O thread;
// stop_execute may be called from any other thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "common/kestin_conf.h"
#include "core/task/report_able.h"
#include "core/task/task.h"

namespace http {
class catch_stg;
class server;
}  // namespace http

namespace orvia {

class OSTRAVEL_API http_seer_task : public task, public report_task {
 public:
  // Where the designed proxy listens; the launcher points its own
  // process's web proxy there.
  static constexpr const char* listen_address = "127.0.0.1";
  static constexpr const char* listen_port = "8080";

  // The designed proxy: listen_address, listen_port.
  explicit http_seer_task(kestin_conf* conf);
  // The same proxy on `address` and `port` (a port "0" lets the system
  // choose; port() then tells which). In this order: the proxy logs in
  // conf->logs_path() (http::http_env::init_logs), the memory cache's limit
  // set to 1000 entries, the file cache under conf->cache_path() + "/seer/"
  // (joined as they stand), the server listening. `conf` is read here only.
  // Throws boost::system::system_error when the address cannot be bound.
  http_seer_task(kestin_conf* conf, const std::string& address, const std::string& port);
  // The same proxy with its file cache in `cache_dir` (used as it stands)
  // and `catcher` handed every exchange (a program's capture of its game
  // traffic). The farm browser runs this one on its own address and port.
  http_seer_task(kestin_conf* conf, const std::string& address, const std::string& port, std::wstring cache_dir,
                 boost::shared_ptr<http::catch_stg> catcher);
  ~http_seer_task() override;
  http_seer_task(const http_seer_task&) = delete;
  http_seer_task& operator=(const http_seer_task&) = delete;

  // Serves until the proxy is stopped and its connections are closed;
  // returns true then. What the server throws leaves here.
  bool execute(xlogger_holder* log) override;
  // With true, asks the proxy to stop (it closes its connections at once);
  // with false, does nothing. Returns true.
  bool stop_execute(bool stop_for_good) override;

  // The port the proxy listens on.
  unsigned short port() const;
  // The file cache's folder, as handed to the cache chain.
  const std::wstring& cache_dir() const { return cache_dir_; }

 private:
  std::wstring cache_dir_;
  boost::shared_ptr<http::server> server_;
};

}  // namespace orvia
