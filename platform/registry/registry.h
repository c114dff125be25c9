// The per-user registry: what the system keeps in the Windows registry
// (COM class entries, per-user settings), kept in one file of the user's
// own, $XDG_CONFIG_HOME/velmora/registry (format in doc/registry.md). The
// folder is created 0700 and the file 0600; each change replaces the whole
// file (replace_file, atomic_file.h), so a reader never sees half a change.
//
// Two roots: HKEY_CLASSES_ROOT and HKEY_CURRENT_USER. As on Windows, a read
// under HKEY_CLASSES_ROOT sees the user's own classes
// (HKEY_CURRENT_USER\Software\Classes) first and the classes root's own
// keys after them; writes and deletes change the root they name.
//
// Failures: a registry file that cannot be read or written, or whose text
// is no registry file, throws registry_error (naming the file and the line);
// a damaged file is never overwritten.
// Thread- and process-safe: every call holds the named lock
// "velmora_registry" while it reads and rewrites the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry_tree.h"

namespace platform {

class registry {
 public:
  // The registry file of the user.
  static std::string file_path();

  static bool key_exists(reg_root root, std::wstring_view path);
  // The string value `name` ("" for the default value) of the key `path`;
  // nothing when the key or the value is missing.
  static std::optional<std::wstring> get_string(reg_root root, std::wstring_view path, std::wstring_view name);

  // Creates the key and its missing parents.
  static void create_key(reg_root root, std::wstring_view path);
  // Creates the key when missing and sets the value.
  static void set_string(reg_root root, std::wstring_view path, std::wstring_view name, std::wstring_view data);
  // False when the key or the value was missing.
  static bool delete_value(reg_root root, std::wstring_view path, std::wstring_view name);
  // Removes the key with everything below it; false when it was missing.
  static bool delete_tree(reg_root root, std::wstring_view path);
};

}  // namespace platform
