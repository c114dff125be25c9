// The notice queue of either product line over its notice type Msg and its
// store type Store: a FIFO safe queue of shared notices that keeps every
// pushed notice for the program that shows notices (it reads with empty, top
// and pop and listens to `pushed`), stores it in the notice store published
// in the process context under "notice_store_svc", and fires `pushed`. Each
// line instantiates it once, in its own library, as its notice_queue.
//
// Thread-safe: any thread may push, read and close. The queue lock
// serialises the queue's own operations; `pushed` fires after it is
// released, so a slot may read the queue (or push again) without a deadlock.
#pragma once

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/mutex.hpp>
#include <string>

#include "bus/kept_data.h"
#include "bus/notice/basic_notice_store.h"
#include "core/task/normal_safe_queue.h"

namespace orvia {

// Self is the line's notice_queue, the class of the process-wide queue.
template <class Self, class Msg, class Store>
class BUS_TEMPLATE_API basic_notice_queue : public normal_safe_queue<boost::shared_ptr<Msg>> {
 public:
  typedef boost::shared_ptr<Msg> msg_ptr;
  typedef normal_safe_queue<msg_ptr> base_queue;

  // The process-wide queue, created (open and empty) by the first call.
  // Safe when first called from several threads at once.
  static Self* ins();
  // Destroys the process-wide queue, if any; a later ins() makes a fresh
  // one. No other thread may be using the queue meanwhile.
  static void clear_ins();
  // The process-wide queue; null until the first ins().
  static Self* _s_ptr;

  basic_notice_queue();
  // Pops every queued notice, then lets go of everything else.
  ~basic_notice_queue() override;

  // A closed queue ignores the notice, and so does any queue an empty
  // pointer (logged in the main log). Otherwise the notice is queued, added
  // to the store found under "notice_store_svc", and `pushed` fires once the
  // queue lock is released. A store that is missing or fails is logged in
  // the main log; the notice stays queued and `pushed` still fires.
  void push(const msg_ptr& notice) override;
  // The notice at the front, left queued; an empty pointer when none is.
  msg_ptr top();
  // Removes the front notice; nothing happens on an empty queue.
  void pop();
  using base_queue::pop;
  // True when no notice is queued.
  bool empty() override;
  // Makes every later push do nothing; a closed queue stays closed.
  void close();
  bool is_closed();

  // Keeps `value` under a generated key (see anonymous_key) and returns it.
  std::wstring keep_sig_data(boost::any value);
  // A copy of the value kept under `key`; an empty any when there is none.
  boost::any find_sig_data(const std::wstring& key) const;

  // The store the last push found (null before the first push).
  Store* store();

  boost::signals2::signal<void()> pushed;             // after every accepted push
  boost::signals2::signal<void(Msg*)> notice_signal;  // for listeners; nothing fires it

 private:
  boost::mutex queue_lock_;  // guards closed_ and store_, serialises the queue's operations
  bool closed_;
  Store* store_;
  kept_data sig_data_;
};

}  // namespace orvia
