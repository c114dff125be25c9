// A cache of the chain: stores the response bytes of an exchange and serves
// them to later exchanges. Two channels (cache_bio.h) put a cache into the
// chain: the local one copies what goes to the client into it, the remote one
// serves from it instead of the origin server.
//
// Completions are never called inside an operation: they are posted to the
// proxy's I/O service. A cache lives as long as its chain; its destructor
// looks at the exchange's error (set_error) to tell a finished entry from a
// broken one, and never throws.
//
// Held by boost::shared_ptr by its two channels; proxy I/O thread only.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>

#include "http/arsync_bio.h"
#include "http/cache_stg.h"

namespace http {

class cache {
 public:
  // Delivers stored response bytes into buf (at most len) and posts the
  // handler with the count; end of file once everything was delivered.
  virtual void read(char* buf, std::size_t len, io_handler handler) = 0;
  // Appends response bytes to the entry being filled; synchronous.
  virtual void write(const char* data, std::size_t len) = 0;
  // Takes the place of a write to the origin server when the cache answers.
  virtual void complete_write(const char* data, std::size_t len, io_handler handler) = 0;
  // Decides once whether this exchange's response is stored; opens the
  // entry when it is. May throw a file-system error.
  virtual bool begin_store() = 0;
  // Decides once whether this cache answers the exchange's request; opens
  // the entry when it does. May throw a file-system error.
  virtual bool use_cache() = 0;
  // Keeps the exchange's error.
  virtual void set_error(int value, const boost::system::error_category* category) = 0;
  virtual ~cache() = default;
};

// What the three caches share: the strategy, the I/O service completions are
// posted to, and the exchange's error (success until set_error).
class cache_base : public cache {
 public:
  // `io` must outlive the cache.
  cache_base(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg);
  cache_base(const cache_base&) = delete;
  cache_base& operator=(const cache_base&) = delete;

  // Posts success with len bytes: the data are neither sent nor stored.
  void complete_write(const char* data, std::size_t len, io_handler handler) override;
  void set_error(int value, const boost::system::error_category* category) override;

 protected:
  // Posts handler(io_over_evt(error, bytes)).
  void post(io_handler handler, const boost::system::error_code& error, std::size_t bytes);

  boost::shared_ptr<cache_stg> stg;
  boost::asio::io_service& io;
  boost::system::error_code error;
};

}  // namespace http
