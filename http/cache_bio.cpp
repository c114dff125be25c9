/*
 * Routes an exchange through a cache or past it: the upstream channel puts the cache in the
 * network's place, while the client channel copies written bytes on their way through. The
 * decision is settled before any other cache call, because use_cache and begin_store open the
 * entry those calls work on.
 */
#include "http/cache_bio.h"

#include "platform/context/xlogger.h"

namespace http {

remote_cache_bio::remote_cache_bio(boost::shared_ptr<arsync_bio> inner, boost::shared_ptr<cache> cache)
    : decision_(cache_decision::undecided), cache_(std::move(cache)), inner_(std::move(inner)) {}

void remote_cache_bio::read(char* data, unsigned length, io_handler handler) {
  if (decision_ == cache_decision::undecided) {
    // If use_cache throws, the assignment does not happen: the channel stays undecided and the
    // next read or write asks again.
    decision_ = cache_->use_cache() ? cache_decision::yes : cache_decision::no;
    if (decision_ == cache_decision::yes) {
      XLOG_INFO(log_ins(log_def::fps_log)) << "use cache ";
    }
  }
  if (decision_ == cache_decision::yes) {
    cache_->read(data, length, std::move(handler));
  } else {
    inner_->read(data, length, std::move(handler));
  }
}

void remote_cache_bio::write(const char* data, unsigned length, io_handler handler) {
  if (decision_ == cache_decision::undecided) {
    decision_ = cache_->use_cache() ? cache_decision::yes : cache_decision::no;
  }
  if (decision_ == cache_decision::yes) {
    cache_->complete_write(data, length, std::move(handler));
  } else {
    inner_->write(data, length, std::move(handler));
  }
}

// Before the first read or write this is false, whatever the inner channel would say.
bool remote_cache_bio::answers_locally() const {
  if (decision_ == cache_decision::yes) return true;
  return decision_ == cache_decision::no && inner_->answers_locally();
}

void remote_cache_bio::set_error(int value, const boost::system::error_category* category) {
  arsync_bio::set_error(value, category);
  inner_->set_error(value, category);
  cache_->set_error(value, category);
}

local_cache_bio::local_cache_bio(boost::shared_ptr<arsync_bio> inner, boost::shared_ptr<cache> cache)
    : decision_(cache_decision::undecided), cache_(std::move(cache)), inner_(std::move(inner)) {}

void local_cache_bio::read(char* data, unsigned length, io_handler handler) {
  inner_->read(data, length, std::move(handler));
}

void local_cache_bio::write(const char* data, unsigned length, io_handler handler) {
  if (decision_ == cache_decision::undecided) {
    decision_ = cache_->begin_store() ? cache_decision::yes : cache_decision::no;
    if (decision_ == cache_decision::yes) {
      XLOG_INFO(log_ins(log_def::fps_log)) << "create cache ";
    }
  }
  // The synchronous copy comes first, while the caller's buffer is surely valid. If it throws,
  // this block is not sent and the handler is not passed on.
  if (decision_ == cache_decision::yes) cache_->write(data, length);
  inner_->write(data, length, std::move(handler));
}

void local_cache_bio::set_error(int value, const boost::system::error_category* category) {
  arsync_bio::set_error(value, category);
  inner_->set_error(value, category);
  cache_->set_error(value, category);
}

}  // namespace http
