// The process-wide event hub of the platform line: one Boost.Signals2 signal
// per event, in a fixed order that is part of the exported interface (the
// platform core and the host program connect to and fire the members
// directly), followed by the kept data. Slots run synchronously on the firing
// thread in connection order; destroying the hub disconnects every slot.
//
// Thread-safe: each signal locks its own slot list; one lock guards the kept
// data; ins() builds the hub once, whatever thread asks first.
#pragma once

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <string>

#include "bus/hub_types.h"
#include "bus/kept_data.h"

namespace orvia {

struct user_profile;
struct brenmar_conf;
struct cube_item;
struct cube_item_list;
class cube;

class DORVEEN_API neo {
 public:
  // The hub of the process, built on the first call and destroyed at exit.
  static neo* ins();

  neo();
  // Destroys the kept data first, then the signals from the last to the first.
  ~neo();
  neo(const neo&) = delete;
  neo& operator=(const neo&) = delete;

  boost::signals2::signal<void(user_profile*)> login_ok;            // 0: the login task, the profile
  boost::signals2::signal<void()> check_cubes;                      // 1: after the environment restart
  boost::signals2::signal<void(std::wstring*)> login_refused;       // 2: the refusal's text
  boost::signals2::signal<void()> env_restarted;                    // 3: right after the restart
  boost::signals2::signal<void()> login_failed;                     // 4: the login ended in an error
  boost::signals2::signal<void(user_profile*)> spare_profile;       // 5: for the host program
  boost::signals2::signal<void(brenmar_conf*)> settings_changed;    // 6: saved to the per-user main.json
  boost::signals2::signal<void(cube_item_list*)> spare_cube_items;  // 7: for the host program
  boost::signals2::signal<void(cube_item*)> cube_removed;           // 8: a cube was unloaded or uninstalled
  boost::signals2::signal<void(cube_item*)> cube_item_loaded;       // 9: a box loaded its cube
  boost::signals2::signal<void(cube_item*)> cube_installed;         // 10: added to my cubes
  boost::signals2::signal<void(cube_item*)> cube_downloaded;        // 11: a package was installed
  boost::signals2::signal<void(cube*)> cube_loaded;                 // 12: a box loaded its cube
  boost::signals2::signal<void(cube*)> cube_unloaded;               // 13: a box is unloading its cube
  boost::signals2::signal<void(cube_item*, layout::cmd_t)> uninstall_cube;  // 14: a request to remove a cube
  boost::signals2::signal<void(cube_item*)> cube_upgraded;          // 15: the auto-upgrade task
  boost::signals2::signal<void(std::wstring*)> spare_text;          // 16: for the host program
  boost::signals2::signal<void(void*)> spare_pointer;               // 17: for the host program
  boost::signals2::signal<void()> reload_cubes;                     // 18: load all cubes
  boost::signals2::signal<void()> stop_request;                     // 19: stop the engine, unload cubes
  boost::signals2::signal<void(boost::shared_ptr<task>, task_def::task_run_t)> accept_realtime_task;  // 20
  boost::signals2::signal<void(int period_s, boost::shared_ptr<task>, int first_delay_s)> accept_auto_task;  // 21

  // The kept data: see kept_data.h.
  void keep_sig_data(const std::wstring& name, boost::any value);
  // Returns the generated key the value went under.
  std::wstring keep_anonymous_data(boost::any value);
  void clear_sig_data(const std::wstring& name);
  // A copy of the value kept under `name`; an empty any when there is none.
  boost::any find_sig_data(const std::wstring& name) const;

 private:
  kept_data sig_data_;
};

}  // namespace orvia
