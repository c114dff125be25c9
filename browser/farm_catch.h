// The capture strategy the farm window's proxy hands the game's exchanges
// to.
#pragma once

#include <boost/shared_ptr.hpp>

#include "http/catch_stg.h"

namespace orvia {

// tarvin_catch over a fresh list of the farm rules (qqfarm_rule_manager).
boost::shared_ptr<http::catch_stg> make_farm_catch();

}  // namespace orvia
