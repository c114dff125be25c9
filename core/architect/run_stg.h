// The run strategies of the platform's architect: what the architect's
// start_work schedules before the real-time unit starts. The host picks one
// when it constructs the architect and keeps it alive for the architect's
// life.
//
//   main_run_stg     the normal run: the cube auto-upgrade, the host upgrade
//                    and the memory control, each on a periodic unit of its own
//   backend_run_stg  nothing periodic
//   test_run_stg     nothing periodic
//
// Stateless but for main_run_stg's schedule, which is only read: thread-safe.
#pragma once

namespace orvia {

class architect_impl;

// When one periodic task first runs and how long its unit pauses after each
// run.
struct periodic_timing {
  int period_s;
  int first_delay_s;
};

// The periodic tasks of the normal run. The defaults are the designed times;
// a test host may shorten them. Tasks given the same period share one unit
// (and its thread) and run one after the other.
struct CULMETH_API main_run_schedule {
  periodic_timing cube_upgrade{3600, 120};
  periodic_timing host_upgrade{7200, 60};
  periodic_timing memctrl{5, 0};
};

class CULMETH_API brenmar_run_stg {
 public:
  brenmar_run_stg();
  brenmar_run_stg(const brenmar_run_stg&);
  brenmar_run_stg& operator=(const brenmar_run_stg&);
  // Called by architect::start_work on the host's thread, with the
  // architect's implementation (borrowed for the call).
  virtual void start_work(architect_impl* impl) = 0;
  virtual ~brenmar_run_stg();
};

class CULMETH_API main_run_stg : public brenmar_run_stg {
 public:
  // The designed times.
  main_run_stg();
  explicit main_run_stg(const main_run_schedule& schedule);
  main_run_stg(const main_run_stg&);
  main_run_stg& operator=(const main_run_stg&);
  ~main_run_stg() override;

  const main_run_schedule& schedule() const { return schedule_; }

 private:
  // The implementation's common tasks (cube auto-upgrade, host upgrade),
  // then the memory-control task.
  void start_work(architect_impl* impl) override;
  main_run_schedule schedule_;
};

class CULMETH_API backend_run_stg : public brenmar_run_stg {
 public:
  backend_run_stg();
  backend_run_stg(const backend_run_stg&);
  backend_run_stg& operator=(const backend_run_stg&);
  ~backend_run_stg() override;

 private:
  // Nothing.
  void start_work(architect_impl* impl) override;
};

class CULMETH_API test_run_stg : public brenmar_run_stg {
 public:
  test_run_stg();
  test_run_stg(const test_run_stg&);
  test_run_stg& operator=(const test_run_stg&);
  ~test_run_stg() override;

 private:
  // Nothing.
  void start_work(architect_impl* impl) override;
};

}  // namespace orvia
