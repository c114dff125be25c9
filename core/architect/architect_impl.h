// The body of the platform's architect, and at the same time the cube
// hosting facade the host drives (get_morpheus). It starts the platform
// environment and the program logs, builds the cloud services and publishes
// them in the process context, owns the task dispatcher and the cloud cube
// list, and listens to hub signals 0 (login done), 19 (stop), 20 and 21
// (tasks handed over by signal).
//
// Published while constructed, each a raw pointer in a boost::any, owned
// here: "stat_svc" (nimbra::stat_svc*), "cube_svc" (nimbra::cube_svc*, the
// cube service agent) and "user_svc" (nimbra::user_svc*). The destructor
// takes the three keys out of the map again (when they still hold these
// objects), so a late reader gets an error rather than a freed object.
//
// Thread-safety: the dispatcher and the cloud cube list lock for themselves,
// so tasks may be handed over from any thread, by call or by signal. The
// stop operations join the dispatcher's threads but pass over the calling
// thread when it is one of them. Construction and destruction belong to the
// host's thread; hub connections end first in the destructor, so a signal
// fired afterwards reaches nothing here.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <string>
#include <vector>

#include "bus/hub_types.h"
#include "cloud/cloud_services_impl.h"
#include "common/user_profile.h"
#include "core/architect/run_stg.h"
#include "core/cube/cube_svc_agent.h"
#include "core/host/morpheus.h"
#include "core/task/task_dispatcher.h"
#include "core/upgrade/cloud_cube_list.h"
#include "platform/context/xlogger.h"

namespace orvia {

class CULMETH_API architect_impl : public morpheus {
 public:
  // Starts the environment for `world_name` (brenmar_env::start_init), sets
  // up the program logs in its logs folder under its world name, connects
  // the hub slots, builds and publishes the services and queues the ping
  // task on the real-time unit (it runs once that unit starts). The
  // environment's exceptions leave before the logs, slots or services exist.
  explicit architect_impl(const std::wstring& world_name);
  // Ends the hub connections, stops and joins every unit, unpublishes the
  // services; then the members go, the services after the dispatcher.
  ~architect_impl() override;
  architect_impl(const architect_impl&) = delete;
  architect_impl& operator=(const architect_impl&) = delete;

  // Run kind 1: queued on the real-time unit. Any other kind: dropped, with
  // the error line "auto task, but not accept" on the main log.
  void accept_task(const boost::shared_ptr<task>& t, task_def::task_run_t run_kind);
  // The dispatcher's accept_auto_task.
  void accept_auto_task(int period_s, const boost::shared_ptr<task>& t, int first_delay_s);
  // Stops and joins every unit (passing over the calling thread when it is
  // one of theirs), then unloads every cube. The facade's stop_work and the
  // slot of signal 19.
  void stop_work();
  // brenmar_env::on_login_suc; the slot of signal 0.
  void on_login_suc(user_profile* profile);
  // The cube auto-upgrade task over the cloud cube list and the host
  // upgrade task, at the schedule's times.
  void start_common_tasks(const main_run_schedule& schedule = main_run_schedule());

  task_dispatcher& dispatcher() { return dispatcher_; }
  // Filled by the cube auto-upgrade task.
  cloud_cube_list& cloud_cubes() { return cloud_cubes_; }

 private:
  void publish_services();
  void unpublish_services();

  boost::shared_ptr<cube_svc_agent> cube_svc_;
  boost::shared_ptr<nimbra::user_svc_impl> user_svc_;
  boost::shared_ptr<nimbra::stat_svc_impl> stat_svc_;
  boost::shared_ptr<nimbra::sync_svc_impl> sync_svc_;
  task_dispatcher dispatcher_;
  cloud_cube_list cloud_cubes_;
  xlogger_holder* log_ = nullptr;  // the main log (kind 1)
  std::vector<boost::signals2::scoped_connection> hub_links_;
};

}  // namespace orvia
