/*
 * Builds the farm rules on request: the base get_rules calls the derived init_rules, which appends
 * to rules_, and returns a copy of the pointers.
 */
#include "browser/catch_rule.h"

#include <boost/make_shared.hpp>

#include "browser/farm_rules.h"

namespace orvia {

catch_rule_list rule_manager::get_rules() {
  init_rules();
  return rules_;
}

void qqfarm_rule_manager::init_rules() {
  rules_.push_back(boost::make_shared<farmkey_rule>());
  rules_.push_back(boost::make_shared<friendlist_rule>());
  rules_.push_back(boost::make_shared<farmland_rule>());
  rules_.push_back(boost::make_shared<farmland_actions_rule>());
}

}  // namespace orvia
