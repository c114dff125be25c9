// The one-byte mapping by which the updater's starter says whether to ask
// the user first: a live mapping holding 0 means "update without asking";
// holding anything else, absent, or stale (no holder left), the updater
// compares the versions and asks. See platform/named_mapping.h.
#pragma once

#include <optional>
#include <string>

#include "platform/named_mapping.h"

namespace pallisk {

constexpr const wchar_t* kAskFlagMapping = L"C083F569-F0F6-43ac-AFE5-FAA834529C94_update_velmora";

// Whether the updater asks first: false only for a live mapping whose first
// byte is 0.
inline bool read_ask_first() {
  const std::optional<std::string> flag = platform::named_mapping::read_existing(kAskFlagMapping, 1);
  return !flag || flag->empty() || (*flag)[0] != '\0';
}

}  // namespace pallisk
