// Deleting and copying folders, and giving memory back to the system.
// Thread-safe: no state.
#pragma once

#include <string>

namespace orvia {

// Deletes the folder (or file) at `path` with everything in it; both slash
// forms are accepted ("\" as the design spells paths). Symbolic links are
// removed, never followed. True when it existed and is gone; false when
// there was nothing there, the path is empty, or anything could not be
// deleted (what could be deleted is gone).
bool delete_folder(const std::wstring& path);

// delete_folder for a folder that must lie below `root` (both slash forms
// accepted): `path`, with "." and ".." taken away, must name something below
// `root` as spelled, and no folder between `root` and the last part of
// `path` may be a symbolic link, so the deletion never reaches outside
// `root` through a link (`root` itself may be one). A link in the last place
// is removed as a link. False, nothing deleted, when `path` is refused or
// there is nothing there; otherwise as delete_folder.
bool delete_folder_below(const std::wstring& root, const std::wstring& path);

// Copies the folder `from` (UTF-8) into `to`, creating `to` and its missing
// parents: each sub-folder by a copy of its own, each file to a new file
// (an existing target file is an error), each symbolic link as a link.
// False when `from` does not exist; true when every entry was copied.
// Throws std::filesystem::filesystem_error on a file-system failure, and
// when `to` lies inside `from` (a copy into itself would never end).
bool copy_folder(const std::string& from, const std::string& to);

// Gives the memory the process holds but no longer uses back to the
// system (the heap's free pages), as the memory-control task does every
// five seconds. True when the process's memory could be trimmed.
bool trim_working_set();

}  // namespace orvia
