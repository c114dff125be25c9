// The updater's skin theme: the theme "default" in the resources of the
// platform's home. The home is VELMORA_SPACE + "\brenmar" (doubled
// backslashes collapsed) when that variable is set, else the folder of the
// running program.
#pragma once

#include <boost/shared_ptr.hpp>

#include "common/skin_theme.h"

namespace cube_ui {

boost::shared_ptr<skin_theme> get_theme_path();

}  // namespace cube_ui
