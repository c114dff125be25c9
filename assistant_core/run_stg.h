// The run strategies of the assistant's architect: what the architect's
// start_work schedules before the real-time unit starts. The assistant
// schedules nothing of its own, so every strategy here does nothing; a host
// that wants work at start derives its own. Stateless, so thread-safe.
#pragma once

namespace orvia {

class architect_impl;

class OSTRAVEL_API kestin_run_stg {
 public:
  kestin_run_stg();
  kestin_run_stg(const kestin_run_stg&);
  kestin_run_stg& operator=(const kestin_run_stg&);
  // Called by architect::start_work on the caller's thread, with the
  // architect's implementation (borrowed for the call).
  virtual void start_work(architect_impl* impl) = 0;
  virtual ~kestin_run_stg();
};

// The launcher's strategy.
class OSTRAVEL_API main_run_stg : public kestin_run_stg {
 public:
  main_run_stg();
  main_run_stg(const main_run_stg&);
  main_run_stg& operator=(const main_run_stg&);
  ~main_run_stg() override;
  void start_work(architect_impl* impl) override;
};

class OSTRAVEL_API backend_run_stg : public kestin_run_stg {
 public:
  backend_run_stg();
  backend_run_stg(const backend_run_stg&);
  backend_run_stg& operator=(const backend_run_stg&);
  ~backend_run_stg() override;
  void start_work(architect_impl* impl) override;
};

class OSTRAVEL_API test_run_stg : public kestin_run_stg {
 public:
  test_run_stg();
  test_run_stg(const test_run_stg&);
  test_run_stg& operator=(const test_run_stg&);
  ~test_run_stg() override;
  void start_work(architect_impl* impl) override;
};

}  // namespace orvia
