// The farm rules' base and the rule list the capture strategy runs
// (tarvin_catch.h). A rule's match sees the request only; when it passes,
// the same rule handles the request with its response. Several rules may
// handle one exchange; no rule stops the others.
//
// Thread-safety: rules run on the capture strategy's rules thread, one
// exchange at a time; they keep no state between exchanges.
#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "common/type_defs.h"
#include "http/request.h"
#include "http/response.h"

namespace orvia {

class catch_rule : public smart_def<catch_rule> {
 public:
  // Whether this rule wants the exchange of `requ`.
  virtual bool match(boost::shared_ptr<http::request> requ) = 0;
  // Turns the exchange into farm data. Throws what the farm store throws
  // (CppSQLite3Exception); the capture strategy catches it.
  virtual void handle(boost::shared_ptr<http::request> requ, boost::shared_ptr<http::response> resp) = 0;
  virtual ~catch_rule() = default;
};

typedef std::vector<catch_rule::sptr> catch_rule_list;

// A collection of rules, filled by init_rules.
class rule_manager {
 public:
  virtual ~rule_manager() = default;
  // Appends the manager's rules to the list.
  virtual void init_rules() = 0;
  // Runs init_rules, then answers a copy of the list (the rules are shared
  // with the manager's own list).
  catch_rule_list get_rules();

 protected:
  catch_rule_list rules_;  // in insertion order
};

// The farm game's rules: farmkey_rule, friendlist_rule, farmland_rule,
// farmland_actions_rule, in this order (farm_rules.h). Each call appends
// four new rules.
class qqfarm_rule_manager : public rule_manager {
 public:
  void init_rules() override;
};

}  // namespace orvia
