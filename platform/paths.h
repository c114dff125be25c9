// Paths and the folders the system keeps its files in.
//
// Every path handed to the file system goes through native_path(): the design
// spells sub-paths with backslashes ("\conf\", "/resources\"), Linux wants '/'.
// Case is kept: the file system is case-sensitive.
// Thread-safe: no state is kept; each call reads the environment afresh.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Turns every '\' into '/' and collapses runs of '/' into one. Returns UTF-8,
// ready for open(2) and friends. Nothing else changes (no case folding, no
// "." or ".." resolution).
std::string native_path(std::string_view path);
std::string native_path(std::wstring_view path);

// The all-users application-data folder: $VELMORA_COMMON_APPDATA, else
// $XDG_DATA_HOME, else ~/.local/share. Not created.
std::wstring common_appdata_folder();

// The user's Templates folder of the design, where the launcher and the
// updater write their logs: $VELMORA_TEMPLATES, else
// $XDG_STATE_HOME/velmora/logs, else ~/.local/state/velmora/logs. Not
// created.
std::wstring templates_folder();

// Thrown when the runtime folder cannot be made private to the user.
class runtime_folder_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config. Not
// created.
std::string user_config_folder();

// The per-user folder for named locks, named objects and the inter-process
// map: $XDG_RUNTIME_DIR/velmora, else /tmp/velmora-<uid>. Created with mode
// 0700 on first use; throws runtime_folder_error when it cannot be created or
// belongs to another user, or when others can reach into it.
std::string runtime_folder();

// The file of the named object `name` in the runtime folder: the name in
// UTF-8 with every character outside [A-Za-z0-9._-] turned into '_', then
// `extension` (".lock" for named locks, ".map" for named mappings). Throws
// as runtime_folder().
std::string runtime_file_for(std::wstring_view name, std::string_view extension);

// Full path of the running program (from /proc/self/exe).
std::string own_program_path();

// Full path of the shared library or program that holds `address` (any
// function or object of that module), or "" when none does.
std::string module_path_of(const void* address);

// The folder part of a path (without the trailing '/'), "" when it has none.
std::string folder_of(std::string_view path);

// Maps a designed program or library name to its file name here: programs
// lose ".exe" ("Velmora_update.exe" -> "Velmora_update"), libraries end in
// ".so" instead of ".dll" ("k_1.0.dll" -> "k_1.0.so"). Any other name comes
// back unchanged. The extension is matched without regard to case.
std::wstring program_file_name(std::wstring_view designed_name);

}  // namespace platform
