// The event hub of the assistant line: the platform hub without its nine
// cube signals, thirteen Boost.Signals2 signals in a fixed order followed by
// the kept data. Nothing in the assistant line connects to or fires them;
// they stay for the programs that drive the assistant's libraries. Slots run
// synchronously on the firing thread; destroying the hub disconnects them.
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
struct kestin_conf;

class BRIVANE_API neo {
 public:
  // The hub of the process, built on the first call and destroyed at exit.
  static neo* ins();

  neo();
  // Destroys the kept data first, then the signals from the last to the first.
  ~neo();
  neo(const neo&) = delete;
  neo& operator=(const neo&) = delete;

  boost::signals2::signal<void(user_profile*)> login_ok;          // 0
  boost::signals2::signal<void()> check_cubes;                    // 1
  boost::signals2::signal<void(std::wstring*)> login_refused;     // 2
  boost::signals2::signal<void()> env_restarted;                  // 3
  boost::signals2::signal<void()> login_failed;                   // 4
  boost::signals2::signal<void(user_profile*)> spare_profile;     // 5
  boost::signals2::signal<void(kestin_conf*)> settings_changed;   // 6
  boost::signals2::signal<void(std::wstring*)> spare_text;        // 7
  boost::signals2::signal<void(void*)> spare_pointer;             // 8
  boost::signals2::signal<void()> reload_cubes;                   // 9
  boost::signals2::signal<void()> stop_request;                   // 10
  boost::signals2::signal<void(boost::shared_ptr<task>, task_def::task_run_t)> accept_realtime_task;  // 11
  boost::signals2::signal<void(int period_s, boost::shared_ptr<task>, int first_delay_s)> accept_auto_task;  // 12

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
