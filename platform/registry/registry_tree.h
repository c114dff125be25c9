// The registry's content in memory: two roots (HKEY_CLASSES_ROOT and
// HKEY_CURRENT_USER), each a tree of keys holding string values, and its
// text form, the registry file (format in doc/registry.md).
//
// Key and value names keep their spelling and are matched without regard to
// ASCII letter case, as the Windows registry matches them. The empty value
// name is the key's default value.
// Not thread-safe; one owner at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class reg_root { classes_root, current_user };

// A registry file that cannot be read, or a name that cannot be stored.
class registry_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class registry_tree {
 public:
  registry_tree();
  ~registry_tree();
  registry_tree(registry_tree&&) noexcept;
  registry_tree& operator=(registry_tree&&) noexcept;

  // The tree the registry file `text` holds. Throws registry_error naming
  // the line for a text that is not a registry file.
  static registry_tree parse(std::string_view text);
  // The registry file of this tree; parse() of it gives an equal tree.
  std::string write() const;

  // `path` is a key path below the root, its names separated by '\'; empty
  // names (a leading, trailing or doubled '\') are skipped, so "" is the
  // root itself.
  bool key_exists(reg_root root, std::wstring_view path) const;
  // The value `name` of the key; nothing when the key or the value is
  // missing.
  std::optional<std::wstring> get_string(reg_root root, std::wstring_view path, std::wstring_view name) const;
  // Creates the key and its missing parents. Throws registry_error for a
  // name holding a control character (below U+0020).
  void create_key(reg_root root, std::wstring_view path);
  // Creates the key as create_key does and sets the value (any text).
  void set_string(reg_root root, std::wstring_view path, std::wstring_view name, std::wstring_view data);
  // False when the key or the value was missing.
  bool delete_value(reg_root root, std::wstring_view path, std::wstring_view name);
  // Removes the key with all its subkeys and values; the root itself keeps
  // existing and only loses its content. False when the key was missing.
  bool delete_tree(reg_root root, std::wstring_view path);

  bool operator==(const registry_tree& other) const;

  struct key_node;

 private:
  std::unique_ptr<key_node> roots_[2];
};

// The root's name in the file ("HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER").
const wchar_t* reg_root_name(reg_root root);

// The names of a key path, empty ones left out.
std::vector<std::wstring> split_key_path(std::wstring_view path);

}  // namespace platform
