// The browser's capture strategy: wants every exchange whose request target
// contains "/cgi-bin/" and offers it to each farm rule in list order; every
// rule whose match passes handles it.
//
// A gzip or x-gzip reply (Content-Encoding) is undone first, with the
// capture strategies' bounded helper (http::qq_fram_catch::gunzip); the
// rules see at most the first fix_buf_t::capacity bytes of it, as they
// would of a plain reply, and the friend-list rule's repair keeps the whole
// friends of a cut text.
//
// Nothing leaves proc_catch: a rule that throws (a farm store failure, a
// reply that cannot be undone) is logged on the data log (kind 5) at error
// level, the remaining rules of that exchange are skipped and the proxy goes
// on with the next one.
//
// Thread-safety: called on the proxy's I/O thread only.
#pragma once

#include "browser/catch_rule.h"
#include "http/catch_stg.h"

namespace orvia {

class tarvin_catch : public http::catch_stg {
 public:
  // Keeps its own copy of `rules` (the rules themselves are shared).
  explicit tarvin_catch(catch_rule_list rules);

  // True when the target contains "/cgi-bin/"; writes "catch data: " and
  // the target on the data log at info level then.
  bool cacu_need(boost::shared_ptr<http::request> requ) override;
  // Asks cacu_need again (a target it refuses gets an error line, and no
  // rule runs), then runs the rules as above.
  void proc_catch(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) override;

  // `resp` itself, or for a gzip or x-gzip reply a copy whose body holds the
  // undone bytes (at most fix_buf_t::capacity of them). Throws the
  // decompressor's error when nothing of the body can be undone.
  static boost::shared_ptr<http::response> plain_reply(const boost::shared_ptr<http::response>& resp);

 private:
  catch_rule_list rules_;
};

}  // namespace orvia
