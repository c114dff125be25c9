/*
 * Keeps a registry tree in one file in the user's configuration folder. No tree is cached between
 * calls: each operation takes a named lock, loads and parses the file, runs its piece of work on
 * the tree and writes the file back if that work answers true. Lookups under classes_root also
 * consult the user's own classes under current_user, while changes go to exactly the root they
 * name. I/O and lock failures are turned into registry_error.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/named_lock.h"
#include "platform/paths.h"

namespace platform {
namespace {

constexpr const wchar_t* kLockName = L"velmora_registry";
constexpr const wchar_t* kUserClasses = L"Software\\Classes\\";

[[noreturn]] void fail_io(const std::string& what, const std::string& path, int error) {
  throw registry_error(what + " " + path + ": " + std::strerror(error));
}

std::string registry_folder() { return user_config_folder() + "/velmora"; }

void make_folder(const std::string& folder) {
  // EEXIST counts as success, which also covers another process making the folder at the same
  // moment.
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
  if (errno == ENOENT) {
    // ENOENT means that the parent is missing, so the parents are made first, from the top down,
    // and then this folder is tried again.
    make_folder(folder_of(folder));
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
  }
  fail_io("cannot create the registry folder", folder, errno);
}

// The tree the file holds; an empty tree when there is no file yet.
registry_tree load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Reading before anything was ever stored is normal, and it creates neither file nor folder.
    if (errno == ENOENT) return registry_tree();
    fail_io("cannot open", path, errno);
  }
  std::string text;
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      fail_io("cannot read", path, error);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  try {
    return registry_tree::parse(text);
  } catch (const registry_error& e) {
    // Adds the file's path, which the parser is not given.
    throw registry_error(path + ": " + e.what());
  }
}

// Writes the whole file beside the old one (0600) and renames it over it.
void save(const std::string& path, const registry_tree& tree) {
  make_folder(folder_of(path));
  try {
    replace_file(path, tree.write(), file_access::user_only);
  } catch (const std::system_error& e) {
    throw registry_error(std::string("cannot write the registry: ") + e.what());
  }
}

// Runs `work` on the file's tree under the registry lock; when `work`
// answers true the tree is written back.
void with_tree(const std::function<bool(registry_tree&)>& work) {
  // Declared outside the try block so that the lock is held until the function returns, while
  // errors from making or taking it are still caught.
  std::unique_ptr<named_lock> lock;
  try {
    lock = std::make_unique<named_lock>(kLockName);
    lock->lock();
  } catch (const std::exception& e) {  // system_error, runtime_folder_error
    throw registry_error(std::string("cannot take the registry lock: ") + e.what());
  }
  const std::string path = registry::file_path();
  // Loaded only once the lock is held: a tree read earlier could miss another holder's change, and
  // saving it would undo that change.
  registry_tree tree = load(path);
  // If `work` throws, the save is skipped and the file stays as it was.
  if (work(tree)) save(path, tree);
}

// ".txt" becomes "Software\Classes\.txt", to be looked up under current_user.
std::wstring user_classes_path(std::wstring_view path) { return kUserClasses + std::wstring(path); }

}  // namespace

std::string registry::file_path() { return registry_folder() + "/registry"; }

bool registry::key_exists(reg_root root, std::wstring_view path) {
  bool exists = false;
  with_tree([&](registry_tree& tree) {
    exists = tree.key_exists(root, path) ||
             (root == reg_root::classes_root && tree.key_exists(reg_root::current_user, user_classes_path(path)));
    // Answers false because a lookup changes nothing, so the file is not rewritten.
    return false;
  });
  return exists;
}

std::optional<std::wstring> registry::get_string(reg_root root, std::wstring_view path, std::wstring_view name) {
  std::optional<std::wstring> value;
  with_tree([&](registry_tree& tree) {
    // The user's own classes come first and hide a value of the same name under classes_root
    // itself, which is read only when they have none.
    if (root == reg_root::classes_root) value = tree.get_string(reg_root::current_user, user_classes_path(path), name);
    if (!value) value = tree.get_string(root, path, name);
    return false;
  });
  return value;
}

void registry::create_key(reg_root root, std::wstring_view path) {
  with_tree([&](registry_tree& tree) {
    tree.create_key(root, path);
    // The file is written back even when the key was already there.
    return true;
  });
}

void registry::set_string(reg_root root, std::wstring_view path, std::wstring_view name, std::wstring_view data) {
  with_tree([&](registry_tree& tree) {
    tree.set_string(root, path, name, data);
    return true;
  });
}

bool registry::delete_value(reg_root root, std::wstring_view path, std::wstring_view name) {
  bool deleted = false;
  // The assignment is also the answer to with_tree, so the file is rewritten only when something
  // was really deleted.
  with_tree([&](registry_tree& tree) { return deleted = tree.delete_value(root, path, name); });
  return deleted;
}

bool registry::delete_tree(reg_root root, std::wstring_view path) {
  bool deleted = false;
  with_tree([&](registry_tree& tree) { return deleted = tree.delete_tree(root, path); });
  return deleted;
}

}  // namespace platform
