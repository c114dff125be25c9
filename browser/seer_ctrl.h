// The farm browser's local proxy: every request of the farm page goes
// through a caching, capturing proxy that runs inside the browser process,
// on 127.0.0.1 at the port equal to the process id, and the web control's
// session proxy points at it.
//
//   seer_ctrl::ins().start_seer(catcher);   // the proxy listens
//   seer_ctrl::ins().start();               // its worker serves
//   seer_ctrl::ins().set_session_proxy();   // the web control uses it
//   ...
//   seer_ctrl::ins().stop();                // stopped, joined, rules done
//
// A process id that is no usable port (above 65535, or taken by another
// program) gives a port the kernel chooses instead, logged; the session
// proxy always names the port actually bound. A proxy that cannot listen at
// all leaves the browser running without capture (logged).
//
// Thread-safety: start_seer, start, set_session_proxy and stop run on the GUI
// thread; the proxy itself runs on the one worker thread of proxy_svc.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "assistant_core/http_seer_task.h"
#include "core/task/task_exec_unit.h"
#include "http/catch_stg.h"

namespace orvia {

// A task unit created with the proxy task already queued.
class proxy_svc {
 public:
  // Builds the proxy task on (address, port) with its cache in the game's
  // HTTP cache folder and `catcher`; it listens from here on. Throws
  // boost::system::system_error when it cannot listen there.
  proxy_svc(const std::string& address, const std::string& port, boost::shared_ptr<http::catch_stg> catcher);
  // stop().
  ~proxy_svc();
  proxy_svc(const proxy_svc&) = delete;
  proxy_svc& operator=(const proxy_svc&) = delete;

  // One worker thread runs the task (the proxy's I/O thread).
  void start();
  // Asks the proxy to stop, waits for its worker, then has the capture
  // strategy finish (catch_stg::finish: the exchanges it was handed are
  // handled and its threads end). Harmless again.
  void stop();

  unsigned short port() const { return task_->port(); }

 private:
  boost::shared_ptr<http::catch_stg> catcher_;
  boost::shared_ptr<http_seer_task> task_;
  task_exec_unit unit_;
};

class seer_ctrl {
 public:
  static seer_ctrl& ins();

  // The designed port text: this process's id in decimal.
  static std::string pid_port();

  // Builds the proxy on 127.0.0.1 (see above for the port) capturing with
  // `catcher`. False (logged) when no port could be listened on. A second
  // call changes nothing and answers whether the first succeeded.
  bool start_seer(boost::shared_ptr<http::catch_stg> catcher);
  // When created and not started: starts the proxy's worker.
  void start();
  // When created, started and not yet set: points the web control's plain
  // HTTP at "127.0.0.1:<port>" and answers true; otherwise false.
  bool set_session_proxy();
  // When started: stops the proxy, joins its worker and has the capture
  // strategy finish, so no rule runs after this returns (nor during the
  // process's exit, when the tables the rules read are gone). Idempotent.
  void stop();

  bool created() const { return svc_ != nullptr; }
  bool started() const { return started_; }
  bool session_proxy_set() const { return proxy_set_; }
  // The port bound; 0 before start_seer.
  unsigned short port() const { return svc_ ? svc_->port() : 0; }

  ~seer_ctrl();

 private:
  seer_ctrl() = default;

  std::unique_ptr<proxy_svc> svc_;
  bool started_ = false;
  bool proxy_set_ = false;
};

}  // namespace orvia
