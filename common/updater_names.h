// What the platform core and the updater agree on: the updater's
// single-instance lock, which the host-upgrade task probes to see a running
// updater, the updater's designed program name, and the host program's,
// which lies beside it.
#pragma once

namespace orvia {

constexpr const wchar_t* kUpdaterLockName = L"X22X8CG0-18V7-3gn1-39I8-652L8Z15V7P5_bmbpuyy_mszlpc";
constexpr const wchar_t* kUpdaterProgramName = L"Velmora_update.exe";
constexpr const wchar_t* kHostProgramName = L"Velmora.exe";

}  // namespace orvia
