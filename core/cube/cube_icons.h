// The local icons of the catalogue's cubes: one file per key and version in
// the modules icon folder, downloaded once.
#pragma once

#include <string>

#include "common/cube_item.h"

namespace orvia {

// The modules icon folder of the settings record "main_conf", ending with
// "/" (case kept). Read under the platform environment's records lock.
// Throws logic_err when the process context holds no "main_conf".
CULMETH_API std::wstring cube_icons_folder();

// The file URL of `item`'s icon in `folder` (which ends with "/"):
// "file://" + the path, so an absolute path gives "file:///...".
CULMETH_API std::wstring cube_icon_url(const std::wstring& folder, const cube_item& item);

// Downloads every missing icon of `list` into the modules icon folder as
// cube_icon_file_name. An icon file present already is never fetched again.
// Only http and https addresses are fetched, redirects included; each GET
// has a time-out of 2 s and an accessor of its own, and its body is written
// to a temporary file of its own that is renamed into place, so threads
// fetching the same icon never meet. Icons are cosmetic: a refused address,
// an unsafe key or version, a failed download or a file error is logged in
// the main log and the next entry is fetched. Throws only logic_err, when
// the process context holds no "main_conf". Thread-safe.
CULMETH_API void fetch_cube_icons(const cube_item::sptr_vector_t& list);

}  // namespace orvia
