// Cache strategies: what one cache layer of an exchange may store and what
// it may serve, and the key it files the exchange under. A strategy is built
// for one exchange with the exchange's two records and reads them when it is
// asked, not when it is built: the parsers fill them later.
//
//   strategy           layer          stores                        serves
//   short_cache_stg    memory cache   304 and 404 replies           always
//   normal_cache_stg   file cache     200 replies of static types   always
//   intercept_stg      interceptor    nothing                       blocked hosts
//
// Whatever the status, an exchange is never stored when its request carries
// Authorization or its reply carries Set-Cookie or Cache-Control private or
// no-store: such a reply belongs to one account and must not be served to
// another. Only GET and HEAD requests without a body are stored or served
// (the reply to a POST answers that body, not the next one), and only a
// reply the response machine framed cleanly (response::framed_cleanly) is
// stored.
//
// Held by boost::shared_ptr by the cache it serves; proxy I/O thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace http {

class cache_stg {
 public:
  // The response of this exchange may be stored by this layer.
  virtual bool need_store() = 0;
  // This layer may serve the request of this exchange.
  virtual bool need_use() = 0;
  // Fills the key the exchange is stored or looked up under, and its host.
  virtual void cache_key(std::string& key, std::string& host) = 0;
  virtual ~cache_stg() = default;
};

// Passes everything through: stores nothing, serves nothing, no key.
class no_cache_stg : public cache_stg {
 public:
  bool need_store() override { return false; }
  bool need_use() override { return false; }
  void cache_key(std::string&, std::string&) override {}
};

// The base of the strategies that look at the exchange's records.
class http_stg_base : public cache_stg {
 public:
  http_stg_base(boost::shared_ptr<request> requ, boost::shared_ptr<response> resp)
      : requ(std::move(requ)), resp(std::move(resp)) {}
  void cache_key(std::string&, std::string&) override {}

  // True when the exchange belongs to one account: the request carries
  // Authorization, or the reply Set-Cookie or Cache-Control private or
  // no-store.
  bool private_exchange() const;
  // True when a cache may answer the request: GET or HEAD, without a body
  // (no Transfer-Encoding, no Content-Length other than 0).
  bool cacheable_request() const;
  // True when a cache may keep the reply whatever its status: the request
  // is cacheable, the reply framed cleanly, the exchange not private.
  bool storable_exchange() const;

  boost::shared_ptr<request> requ;
  boost::shared_ptr<response> resp;
};

// The memory cache's: 304 and 404 replies.
class short_cache_stg : public http_stg_base {
 public:
  using http_stg_base::http_stg_base;
  bool need_store() override;
  bool need_use() override { return cacheable_request(); }
  // key = memory_cache_key of the request (made once per exchange), host =
  // its Host header; logs the uri, the request's shared_md5 and the key.
  void cache_key(std::string& key, std::string& host) override;

 private:
  std::string key_;  // empty until first asked
};

// The file cache's: 200 replies whose Content-Type is an image, a script,
// XML or Flash. key = the request's shared_md5 (the file's name, in a
// folder of its host), host = its Host header.
class normal_cache_stg : public http_stg_base {
 public:
  using http_stg_base::http_stg_base;
  bool need_store() override;
  bool need_use() override { return cacheable_request(); }
  void cache_key(std::string& key, std::string& host) override;
};

// The interceptor's: serves requests whose Host contains a fragment of the
// block list (the setting "intercept_hosts", split by split_fragments),
// stores nothing, has no key.
class intercept_stg : public http_stg_base {
 public:
  using http_stg_base::http_stg_base;
  bool need_store() override { return false; }
  bool need_use() override;
};

// The key the memory cache keeps a reply under: the method, the target in
// path form (an absolute URL's path and query) and the host it goes to (the
// Host value in small letters, without the default port 80), joined by
// single blanks. None of the three can hold a blank, so two requests share
// a key only when they ask the same thing of the same server.
std::string memory_cache_key(const request& requ);

// True when a Content-Type value, trimmed, starts with one of the static
// types the file cache keeps (compared ignoring case).
bool static_content_type(const std::string& content_type);

// The fragments of a block list such as the setting "intercept_hosts":
// separated by ';', in order; empty pieces are dropped.
std::vector<std::string> split_fragments(const std::string& list);

// True when `host` contains one of `fragments` (byte for byte, case kept).
bool host_is_blocked(const std::string& host, const std::vector<std::string>& fragments);

}  // namespace http
