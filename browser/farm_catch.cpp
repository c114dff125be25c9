#include "browser/farm_catch.h"

#include <boost/make_shared.hpp>

#include "http/not_catch.h"

namespace orvia {

boost::shared_ptr<http::catch_stg> make_farm_catch() { return boost::make_shared<http::not_catch>(); }

}  // namespace orvia
