#include "browser/farm_catch.h"

#include <boost/make_shared.hpp>

#include "browser/catch_rule.h"
#include "browser/tarvin_catch.h"

namespace orvia {

boost::shared_ptr<http::catch_stg> make_farm_catch() {
  // The manager lives for this call only; the rules live on in the copy.
  qqfarm_rule_manager manager;
  return boost::make_shared<tarvin_catch>(manager.get_rules());
}

}  // namespace orvia
