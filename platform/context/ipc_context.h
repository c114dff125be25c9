// The inter-process map of the context library: wide texts under wide keys,
// visible to every process of the same user (the assistant's launcher writes
// its configuration, each browser process reads it at start).
//
// Store: the folder "ipc_context" in the runtime folder (mode 0700), one file
// per key (mode 0600) whose name is the hex form of the key's UTF-8 bytes
// followed by ".txt" (keys longer than 122 bytes, whose hex name would not fit
// in a file name: "sha256-", the hex SHA-256 of those bytes, ".txt") and
// whose content is the text as UTF-8. A value is written whole to a temporary
// file and renamed over the old one, so a reader sees the old or the new text,
// never a mix. Values live until the user's runtime folder is emptied.
#pragma once

#include <string>

#include "platform/context/context_api.h"

namespace orvia {
namespace ipc {

// Thread-safe: every call works on the files alone.
class CONTEXT_API context {
 public:
  // Creates the store; called once by the process that publishes values.
  // Throws platform::runtime_folder_error or std::system_error when the
  // folder cannot be made.
  static void create();
  // The process's handle on the store.
  static context& ins();

  // Stores `text` under `key`. Throws std::system_error when the file cannot
  // be written; the old value then stays.
  void set_impl(const std::wstring& key, const std::wstring& text);
  // Copies the text under `key` into `text`; false (text untouched) when the
  // key was never stored or the store cannot be read.
  bool get_impl(const std::wstring& key, std::wstring& text) const;

  // The folder of the store.
  static std::string folder();

 private:
  context() = default;
};

}  // namespace ipc
}  // namespace orvia
