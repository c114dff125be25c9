// The cache controller: wraps the two byte channels of a new connection in
// the cache layers of its exchange. Held by boost::shared_ptr by the server
// and shared by every connection; called on the proxy's I/O thread only.
#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/shared_ptr.hpp>
#include <utility>

#include "http/arsync_bio.h"
#include "http/request.h"
#include "http/response.h"

namespace http {

// (local head, remote head): the exchange reads the request from and writes
// the response to the local head (around the client channel), and writes the
// request to and reads the response from the remote head (around the
// upstream channel).
typedef std::pair<boost::shared_ptr<arsync_bio>, boost::shared_ptr<arsync_bio>> bio_pair;

class caches_ctrl {
 public:
  // Builds the chain of one exchange over `client` and `upstream`; the
  // layers read `requ` and `resp` as the parsers fill them.
  virtual bio_pair make_caches(boost::asio::io_service& io, boost::shared_ptr<arsync_bio> client,
                               boost::shared_ptr<arsync_bio> upstream, boost::shared_ptr<request> requ,
                               boost::shared_ptr<response> resp) = 0;
  virtual ~caches_ctrl() = default;
};

// Caching off: the channels come back unwrapped.
class no_caches_ctrl : public caches_ctrl {
 public:
  bio_pair make_caches(boost::asio::io_service&, boost::shared_ptr<arsync_bio> client,
                       boost::shared_ptr<arsync_bio> upstream, boost::shared_ptr<request>,
                       boost::shared_ptr<response>) override {
    return bio_pair(std::move(client), std::move(upstream));
  }
};

}  // namespace http
