/*
 * Wraps a robust pthread mutex and a condition variable, both set up for use across processes.
 * Every way of taking the mutex, a plain lock or the return from a wait, goes through one helper
 * that repairs it after a dead holder. The lock object carries that news to the code that relies
 * on the shared data.
 */
#include "platform/process_shared_sync.h"

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

// pthread functions return their error number instead of setting errno, so the result itself goes
// into the exception.
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

// The result of taking a robust mutex: EOWNERDEAD means this thread holds
// it now, and it is marked usable again. True for that.
bool taken(int result, pthread_mutex_t* mutex, const char* what) {
  if (result == EOWNERDEAD) {
    // Has to happen before the mutex is unlocked; otherwise it becomes permanently unusable for
    // everyone.
    check(pthread_mutex_consistent(mutex), "pthread_mutex_consistent");
    return true;
  }
  check(result, what);
  return false;
}

}  // namespace

process_shared_mutex::process_shared_mutex() {
  pthread_mutexattr_t attributes;
  check(pthread_mutexattr_init(&attributes), "pthread_mutexattr_init");
  int result = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  // Each step runs only if the one before succeeded, so the first error is kept and thrown after
  // the attributes are destroyed.
  if (result == 0) result = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  if (result == 0) result = pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
  check(result, "pthread_mutex_init");
}

process_shared_mutex::~process_shared_mutex() { pthread_mutex_destroy(&mutex_); }

bool process_shared_mutex::lock() { return taken(pthread_mutex_lock(&mutex_), &mutex_, "pthread_mutex_lock"); }

void process_shared_mutex::unlock() { pthread_mutex_unlock(&mutex_); }

process_shared_condition::process_shared_condition() {
  pthread_condattr_t attributes;
  check(pthread_condattr_init(&attributes), "pthread_condattr_init");
  int result = pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  if (result == 0) result = pthread_cond_init(&condition_, &attributes);
  pthread_condattr_destroy(&attributes);
  check(result, "pthread_cond_init");
}

process_shared_condition::~process_shared_condition() { pthread_cond_destroy(&condition_); }

void process_shared_condition::wait(process_shared_lock& lock) {
  pthread_mutex_t* mutex = lock.mutex().native();
  // The wait takes the mutex again before it returns, so it can meet a dead holder just as lock()
  // can. The note stays set for the rest of the lock's life.
  if (taken(pthread_cond_wait(&condition_, mutex), mutex, "pthread_cond_wait")) lock.note_owner_died();
}

void process_shared_condition::notify_one() { pthread_cond_signal(&condition_); }

void process_shared_condition::notify_all() { pthread_cond_broadcast(&condition_); }

}  // namespace platform
