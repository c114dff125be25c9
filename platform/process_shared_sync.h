// A mutex and a condition variable that live in memory shared by several
// processes (a mapped file), for data that those processes share.
//
// The mutex is robust: when a process dies holding it (killed, crashed), the
// kernel hands it to the next process that takes it, which is told so
// (owner_died) and must read the shared data again before it relies on it
// (the dead holder may have left it half written). A plain process-shared
// mutex would stay locked for ever.
//
// Both are constructed in place in the shared memory by the process that
// makes it, before any other process maps it, and destroyed by that process
// when no other uses them. Thread-safe and process-safe, as their kind is;
// not copyable.
#pragma once

#include <pthread.h>

namespace platform {

class process_shared_mutex {
 public:
  process_shared_mutex();
  ~process_shared_mutex();
  process_shared_mutex(const process_shared_mutex&) = delete;
  process_shared_mutex& operator=(const process_shared_mutex&) = delete;

  // Waits until the mutex is held. True when the previous holder died
  // holding it: the mutex is made usable again, and the caller holds it.
  // Throws std::system_error when the system refuses.
  bool lock();
  void unlock();

  pthread_mutex_t* native() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// Holds a process_shared_mutex for its life.
class process_shared_lock {
 public:
  explicit process_shared_lock(process_shared_mutex& mutex) : mutex_(mutex), owner_died_(mutex.lock()) {}
  ~process_shared_lock() { mutex_.unlock(); }
  process_shared_lock(const process_shared_lock&) = delete;
  process_shared_lock& operator=(const process_shared_lock&) = delete;

  // True when a holder died holding the mutex while this lock took it
  // (also when taking it back after a wait).
  bool owner_died() const { return owner_died_; }
  process_shared_mutex& mutex() { return mutex_; }
  void note_owner_died() { owner_died_ = true; }

 private:
  process_shared_mutex& mutex_;
  bool owner_died_;
};

class process_shared_condition {
 public:
  process_shared_condition();
  ~process_shared_condition();
  process_shared_condition(const process_shared_condition&) = delete;
  process_shared_condition& operator=(const process_shared_condition&) = delete;

  // Releases the lock's mutex, waits until woken (or woken spuriously) and
  // takes the mutex again; a holder that died meanwhile is noted in the
  // lock. Throws std::system_error when the system refuses.
  void wait(process_shared_lock& lock);
  void notify_one();
  void notify_all();

 private:
  pthread_cond_t condition_;
};

}  // namespace platform
