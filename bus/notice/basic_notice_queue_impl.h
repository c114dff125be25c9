// Definitions of basic_notice_queue; included only by the one source file of
// each line that instantiates it.
#pragma once

#include <boost/any.hpp>
#include <exception>
#include <mutex>

#include "bus/notice/basic_notice_queue.h"
#include "platform/context/context.h"
#include "platform/context/xlogger.h"

// The lines name the function as callers know it, not by the template's
// own name ("basic_notice_queue<Self, Msg, Store>").
#define XLOG_PUSH_ERR \
  XLOG_AT_NAMED(log_ins(log_def::main_log), ::orvia::log_error, "orvia::notice_queue::push")

namespace orvia {

namespace notice_queue_detail {
// Guards the creation and destruction of the process-wide queue.
inline std::mutex& singleton_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace notice_queue_detail

template <class Self, class Msg, class Store>
Self* basic_notice_queue<Self, Msg, Store>::_s_ptr = nullptr;

template <class Self, class Msg, class Store>
Self* basic_notice_queue<Self, Msg, Store>::ins() {
  std::lock_guard<std::mutex> hold(notice_queue_detail::singleton_mutex());
  if (_s_ptr == nullptr) _s_ptr = new Self();
  return _s_ptr;
}

template <class Self, class Msg, class Store>
void basic_notice_queue<Self, Msg, Store>::clear_ins() {
  Self* queue = nullptr;
  {
    std::lock_guard<std::mutex> hold(notice_queue_detail::singleton_mutex());
    queue = _s_ptr;
    _s_ptr = nullptr;
  }
  delete queue;
}

template <class Self, class Msg, class Store>
basic_notice_queue<Self, Msg, Store>::basic_notice_queue() : closed_(false), store_(nullptr) {}

template <class Self, class Msg, class Store>
basic_notice_queue<Self, Msg, Store>::~basic_notice_queue() {
  msg_ptr discarded;
  while (base_queue::pop(discarded)) {
  }
}

template <class Self, class Msg, class Store>
void basic_notice_queue<Self, Msg, Store>::push(const msg_ptr& notice) {
  // An empty pointer is no notice: queued, it would read as an empty queue
  // to the program that calls top().
  if (!notice) {
    XLOG_PUSH_ERR << L"an empty notice pointer was pushed; it is ignored";
    return;
  }
  {
    boost::lock_guard<boost::mutex> hold(queue_lock_);
    if (closed_) return;
    base_queue::push(notice);
    // The store is looked up at every push: the environment replaces it
    // after each login. A missing or failing store must not lose the notice
    // (it is queued already) nor keep the lock.
    try {
      Store* store = boost::any_cast<Store*>(context::get(L"notice_store_svc"));
      store_ = store;
      if (store == nullptr) throw boost::bad_any_cast();
      store->add(notice.get());
    } catch (const boost::bad_any_cast&) {
      XLOG_PUSH_ERR << L"no notice store in the process context; the notice is not stored";
    } catch (const std::exception& e) {  // CppSQLite3Exception among them
      XLOG_PUSH_ERR << L"the notice store failed: " << e.what();
    }
  }
  pushed();
}

template <class Self, class Msg, class Store>
typename basic_notice_queue<Self, Msg, Store>::msg_ptr basic_notice_queue<Self, Msg, Store>::top() {
  boost::lock_guard<boost::mutex> hold(queue_lock_);
  return base_queue::front();
}

template <class Self, class Msg, class Store>
void basic_notice_queue<Self, Msg, Store>::pop() {
  boost::lock_guard<boost::mutex> hold(queue_lock_);
  msg_ptr discarded;
  base_queue::pop(discarded);
}

template <class Self, class Msg, class Store>
bool basic_notice_queue<Self, Msg, Store>::empty() {
  boost::lock_guard<boost::mutex> hold(queue_lock_);
  return base_queue::empty();
}

template <class Self, class Msg, class Store>
void basic_notice_queue<Self, Msg, Store>::close() {
  boost::lock_guard<boost::mutex> hold(queue_lock_);
  closed_ = true;
}

template <class Self, class Msg, class Store>
bool basic_notice_queue<Self, Msg, Store>::is_closed() {
  boost::lock_guard<boost::mutex> hold(queue_lock_);
  return closed_;
}

template <class Self, class Msg, class Store>
std::wstring basic_notice_queue<Self, Msg, Store>::keep_sig_data(boost::any value) {
  return sig_data_.keep_anonymous(std::move(value));
}

template <class Self, class Msg, class Store>
boost::any basic_notice_queue<Self, Msg, Store>::find_sig_data(const std::wstring& key) const {
  return sig_data_.find(key);
}

template <class Self, class Msg, class Store>
Store* basic_notice_queue<Self, Msg, Store>::store() {
  boost::lock_guard<boost::mutex> hold(queue_lock_);
  return store_;
}

}  // namespace orvia
