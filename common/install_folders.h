// The install-tree folders: how the records' folder getters join a home with
// a sub-path, how make_dirs creates a folder, and the common cache folder.
#pragma once

#include <string>

namespace orvia {

// The sub-paths the getters of both product lines append to their homes,
// spelled as the other programs of the system spell them (normalising makes
// the mixed separators one).
namespace sub_path {
inline constexpr wchar_t modules[] = L"\\modules\\";
inline constexpr wchar_t modules_icon[] = L"\\modules\\icon\\";
inline constexpr wchar_t data[] = L"\\data\\";
inline constexpr wchar_t logs[] = L"\\logs\\";
inline constexpr wchar_t cache[] = L"\\cache\\";
inline constexpr wchar_t conf[] = L"\\conf\\";  // user_conf_path appends the id
inline constexpr wchar_t runtime[] = L"\\runtime\\";
inline constexpr wchar_t resources[] = L"/resources\\";
inline constexpr wchar_t themes[] = L"/resources/themes\\";
inline constexpr wchar_t views[] = L"\\resources\\views\\";
}  // namespace sub_path

// The id whose configuration folder make_dirs creates: the anonymous default
// user.
constexpr int anonymous_user_id = 1000;

// `home` + `sub` with its separators normalised (every '\' a '/', runs
// of '/' collapsed; case kept). An empty home gives the sub-path alone.
std::wstring folder_under(const std::wstring& home, const std::wstring& sub);

// Creates `folder` with all missing parents unless it exists; each folder it
// creates is mode 0700 (folders that exist keep their mode). Throws
// boost::filesystem::filesystem_error ("make_folder", the path) when it
// cannot, also when something on the way, or `folder` itself, is not a
// folder.
void make_folder(const std::wstring& folder);

// Creates the folder that is to hold the file `path` (with its missing
// parents) unless `path` is itself a folder or that folder exists. Throws as
// make_folder.
void make_folder_for(const std::wstring& path);

// The all-users application-data folder + "/velmora/cache/", created with its
// missing parents when absent. Recomputed on every call; safe on any thread.
// Throws as make_folder.
std::wstring common_cache_path();

}  // namespace orvia
