// The comparison of the cloud's cube catalogue with the user's installed
// cubes.
#pragma once

#include "common/cube_conf.h"
#include "common/cube_item.h"

namespace orvia {

// Marks every entry of `catalogue` in place and returns a copy of the vector
// holding the same entry objects:
//   local_icon_path  the file URL of the entry's icon in the modules icon
//                    folder of the settings record "main_conf" (case kept),
//                    "file:///home/u/velmora/modules/icon/Abc-1.2.jpg"
//   install_state    2 when `installed` has no entry of the key; else 0, or
//                    1 when the catalogue version is newer than the
//                    installed one (compare_version_parts: part by part, so
//                    1.0.10 is newer than 1.0.9)
// Each installed entry is logged at debug level in the main log as the id
// followed by " installed ", an offered update by the id followed by " old".
// Then runs fetch_cube_icons on the catalogue.
//
// The settings record and `installed` are read under the platform
// environment's records lock (brenmar_env::lock_records), which is let go
// before the icons are fetched; the entries must not be shared with other
// threads yet. Throws logic_err when the process context holds no "main_conf".
CULMETH_API cube_item::sptr_vector_t compare_cubes(const cube_conf::sptr_map_t& installed,
                                                   cube_item::sptr_vector_t& catalogue);

}  // namespace orvia
