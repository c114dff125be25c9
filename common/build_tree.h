// The homes of the install-tree layout and build-tree mode: a program that
// runs from inside the folder named by VELMORA_SPACE keeps its data and finds
// its resources below that folder instead of the installed places. The
// environments of both product lines decide the mode once at start-up and
// store the homes in their settings records.
#pragma once

#include <string>

namespace orvia {

// The value of VELMORA_SPACE, "" when it is not set.
std::wstring build_tree_root();

// True when VELMORA_SPACE is set and `program_path` (normalised) contains its
// normalised value.
bool in_build_tree(const std::wstring& program_path);

// The installed data home of both lines: the all-users application-data
// folder + "/velmora", normalised (every path shown or stored uses '/').
std::wstring installed_data_home();

// VELMORA_SPACE + "\" + `leaf`, normalised: the build-tree data home
// ("brenmar_appdata"), platform home ("brenmar") or assistant home ("kestin").
std::wstring build_tree_home(const std::wstring& leaf);

}  // namespace orvia
