/*
 * Takes the capturing proxy through a fixed sequence: create, start, point the web session at it,
 * stop. proxy_svc ties the proxy task to its worker and the catcher, while seer_ctrl holds one
 * proxy_svc and uses that pointer and two flags to ignore calls that come too early or twice.
 * Stopping follows the data: the proxy first, then its worker, then the catcher the worker feeds.
 */
#include "browser/seer_ctrl.h"

#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "browser/tarvin_env.h"
#include "platform/text.h"
#include "platform/webctl/web_session.h"

namespace orvia {
proxy_svc::proxy_svc(const std::string& address, const std::string& port, boost::shared_ptr<http::catch_stg> catcher)
    : catcher_(catcher) {
  tarvin_env* env = tarvin_env::ins();
  // catcher_ already has its own reference for the later finish, so the parameter can be moved
  // away.
  task_ = boost::make_shared<http_seer_task>(env->load_kestin_conf().get(), address, port, env->http_cache_folder(),
                                             std::move(catcher));
  unit_.push(task_);
}

proxy_svc::~proxy_svc() { stop(); }

void proxy_svc::start() { unit_.start(nullptr, nullptr, 1); }

void proxy_svc::stop() {
  // The task is asked directly too: a worker that has taken it but not yet
  // entered the server's loop then finds the server already stopped.
  task_->stop_execute(true);
  unit_.stop();
  unit_.join();
  // Nothing hands the strategy an exchange any more.
  catcher_->finish();
}

seer_ctrl& seer_ctrl::ins() {
  static seer_ctrl ctrl;
  return ctrl;
}

std::string seer_ctrl::pid_port() { return std::to_string(::getpid()); }

bool seer_ctrl::start_seer(boost::shared_ptr<http::catch_stg> catcher) {
  if (svc_) return true;
  const std::string designed = pid_port();
  // Process 4321 tries port "4321", while process 70000 goes straight to the second attempt. If
  // the constructor throws, svc_ is still empty and the code below tries again.
  if (::getpid() <= 65535) {
    try {
      svc_ = std::make_unique<proxy_svc>(http_seer_task::listen_address, designed, catcher);
      return true;
    } catch (const boost::system::system_error& e) {
      XLOG_ERR(::log_ins(log_def::main_log))
          << L"port " << platform::utf8_to_wide(designed) << L" unusable, the kernel chooses one: "
          << platform::utf8_to_wide(e.what());
    }
  } else {
    XLOG_INFO(::log_ins(log_def::main_log))
        << L"process id " << platform::utf8_to_wide(designed) << L" is no port, the kernel chooses one";
  }
  try {
    // Port "0" asks the system for a free port. The first attempt received a copy of catcher, so
    // it is still usable here.
    svc_ = std::make_unique<proxy_svc>(http_seer_task::listen_address, "0", catcher);
    return true;
  } catch (const boost::system::system_error& e) {
    XLOG_ERR(::log_ins(log_def::main_log))
        << L"no proxy, the page runs without capture: " << platform::utf8_to_wide(e.what());
    return false;
  }
}

void seer_ctrl::start() {
  if (!svc_ || started_) return;
  svc_->start();
  started_ = true;
}

bool seer_ctrl::set_session_proxy() {
  // The worker has to be started first, or the web control would send requests to a port nobody
  // serves.
  if (!svc_ || !started_ || proxy_set_) return false;
  platform::webctl::set_session_proxy(std::string(http_seer_task::listen_address) + ":" + std::to_string(svc_->port()));
  proxy_set_ = true;
  return true;
}

void seer_ctrl::stop() {
  if (!svc_ || !started_) return;
  // svc_ is kept, so port() still answers after a stop.
  svc_->stop();
  started_ = false;
}

seer_ctrl::~seer_ctrl() {
  if (svc_ && started_) svc_->stop();
  // proxy_svc's destructor stops again, so a proxy that was created but never started also has its
  // catcher finished.
  svc_.reset();
}

}  // namespace orvia
