// A data home and an install home in a temporary folder, and the archives
// the launcher's environment publishes for them, written with the
// publisher's own writer (common/conf_archive.h) into the inter-process map.
#pragma once

#include <filesystem>
#include <string>

#include "common/conf_archive.h"
#include "common/game_account.h"
#include "platform/context/ipc_context.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace browser_test {

inline std::wstring wide(const std::string& text) { return platform::utf8_to_wide(text); }
inline std::string narrow(const std::wstring& text) { return platform::wide_to_utf8(text); }

// Empties the inter-process map, so each case starts with nothing published.
inline void clear_published() {
  orvia::ipc::context::create();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(orvia::ipc::context::folder(), error))
    std::filesystem::remove(entry.path(), error);
}

inline void publish_conf(const std::wstring& appdata_home, const std::wstring& kestin_home) {
  orvia::kestin_conf conf;
  conf.appdata_home = appdata_home;
  conf.kestin_home = kestin_home;
  orvia::ipc::context::ins().set_impl(L"kestin_conf", orvia::to_archive_text(conf));
}

inline void publish_user(int id) {
  orvia::user_profile profile;
  profile.id = id;
  profile.username = L"农场主";
  orvia::ipc::context::ins().set_impl(L"user_profile", orvia::to_archive_text(profile));
}

inline orvia::game_account farm_account(const std::wstring& username) {
  orvia::game_account account;
  account.isp = L"qq";
  account.game = L"qqfarm";
  account.service = L"s1";
  account.username = username;
  account.nickname = L"5bCP5piO";
  account.password = L"enciphered";
  return account;
}

// The number of entries below `folder`, at any depth (0 when it is gone).
inline int entries_below(const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    ++count;
  return count;
}

}  // namespace browser_test
