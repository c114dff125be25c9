// The two channels that put a cache into the chain of an exchange. Each
// decides once, on the first call that reaches it, whether its cache takes
// part, and keeps that decision for the life of the channel.
//
// remote_cache_bio (upstream side): the first read or write asks the cache's
// use_cache (in an exchange that is the write of the request head, when the
// request's keys are known). Yes: reads are served by the cache and writes
// complete at once, nothing reaches the inner channel. No: everything goes
// to the inner channel.
//
// local_cache_bio (client side): reads pass to the inner channel untouched;
// the first write (the first response bytes, after the response head was
// parsed) asks the cache's begin_store. Yes: every write is copied into the
// cache before it goes on to the inner channel.
//
// set_error reaches the inner channel and then the cache, whatever the
// decision, so every cache of a chain sees the exchange's error. Exceptions
// from the cache propagate to the caller.
//
// Held by boost::shared_ptr; holds its inner channel and cache. Proxy I/O
// thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "http/arsync_bio.h"
#include "http/cache.h"

namespace http {

enum class cache_decision { undecided, yes, no };

class remote_cache_bio : public arsync_bio {
 public:
  remote_cache_bio(boost::shared_ptr<arsync_bio> inner, boost::shared_ptr<cache> cache);
  remote_cache_bio(const remote_cache_bio&) = delete;
  remote_cache_bio& operator=(const remote_cache_bio&) = delete;

  void read(char* data, unsigned length, io_handler handler) override;
  void write(const char* data, unsigned length, io_handler handler) override;
  void set_error(int value, const boost::system::error_category* category) override;
  // Its cache answers, or it passes reads to an inner channel that does.
  bool answers_locally() const override;

  cache_decision decision() const { return decision_; }

 private:
  cache_decision decision_;
  boost::shared_ptr<cache> cache_;
  boost::shared_ptr<arsync_bio> inner_;
};

class local_cache_bio : public arsync_bio {
 public:
  local_cache_bio(boost::shared_ptr<arsync_bio> inner, boost::shared_ptr<cache> cache);
  local_cache_bio(const local_cache_bio&) = delete;
  local_cache_bio& operator=(const local_cache_bio&) = delete;

  void read(char* data, unsigned length, io_handler handler) override;
  void write(const char* data, unsigned length, io_handler handler) override;
  void set_error(int value, const boost::system::error_category* category) override;
  void batch_writes() override { inner_->batch_writes(); }

  cache_decision decision() const { return decision_; }

 private:
  cache_decision decision_;
  boost::shared_ptr<cache> cache_;
  boost::shared_ptr<arsync_bio> inner_;
};

}  // namespace http
