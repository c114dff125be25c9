// Logs the user in: checks the password, asks the cloud user service (or,
// for the anonymous user 1000, nobody), completes the host's profile with
// what the service returned and the password in its enciphered form, and
// announces the outcome on the hub: signal 0 `login_ok` with the profile,
// signal 2 `login_refused` with the refusal's text (also kept in the hub's
// kept data), signal 4 `login_failed` when the login ended in an error.
//
// The host's profile is changed only by a successful login: the new profile
// is built in a copy and written into the host's profile, under the
// environment's records lock, just before signal 0. No log line carries the
// password.
//
// One object serves one login attempt on one thread (the real-time unit);
// the profile and the service are borrowed and must outlive the task.
#pragma once

#include <string>

#include "cloud/cloud_services.h"
#include "common/user_profile.h"
#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API login_nimbra_task : public task, public report_task {
 public:
  // Borrows the host's profile (input: id, username, password; output on
  // success) and the cloud user service (unused for the user 1000).
  login_nimbra_task(user_profile* profile, nimbra::user_svc* svc);
  login_nimbra_task(const login_nimbra_task&) = delete;
  login_nimbra_task& operator=(const login_nimbra_task&) = delete;

  // Runs the login, logging to `log` (may be null). True after a successful
  // login; false after an empty password, a refusal, or an error (cloud
  // unreachable, a bad reply, a failure of the cipher or of the listeners of
  // signal 0). Nothing leaves as an exception.
  bool execute(xlogger_holder* log) override;
  // A login cannot be interrupted; true.
  bool stop_execute(bool stop_for_good) override;

  // The failure texts gathered so far (UTF-8); appended to, never cleared.
  const std::string& err() const { return err_; }
  // Why the login ended in an error, in one line (UTF-8): for a cloud that
  // could not be reached, the address tried and the reason; otherwise the
  // error's own text. Empty after a success or a refusal. Read it after
  // execute has returned.
  const std::string& failure() const { return failure_; }

 private:
  // Keeps the refusal's text in the hub's kept data and fires signal 2.
  void announce_refusal(const std::wstring& message);
  // Builds the profile of a successful login from the host's and the
  // service's, with the password enciphered.
  user_profile completed_profile(const user_profile& given, const user_profile* returned);
  // Writes `completed` into the host's profile under the records lock.
  void commit(const user_profile& completed);

  user_profile* profile_;
  nimbra::user_svc* svc_;
  std::string err_;
  std::string failure_;
};

}  // namespace orvia
