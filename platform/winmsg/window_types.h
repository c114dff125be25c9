// The types and numbers of window messages, as the system's code spells them.
//
// A window handle is a 64-bit id: the owning process id in the high 32 bits
// and an id local to that process in the low 32 bits; 0 is no window. Handles
// are plain values, valid in every process of the user, and never reused
// inside a process.
#pragma once

#include <cstdint>

namespace platform {

typedef std::uint64_t HWND;
typedef std::uint32_t UINT;
typedef std::uint64_t WPARAM;
typedef std::int64_t LPARAM;
typedef std::int64_t LRESULT;

constexpr HWND make_hwnd(std::uint32_t process_id, std::uint32_t local_id) {
  return (static_cast<HWND>(process_id) << 32) | local_id;
}
constexpr std::uint32_t hwnd_process_id(HWND window) { return static_cast<std::uint32_t>(window >> 32); }
constexpr std::uint32_t hwnd_local_id(HWND window) { return static_cast<std::uint32_t>(window); }

// The numbers the design uses; the system's private messages (1524, 11035...)
// are spelled where they are handled.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// The WM_COPYDATA record: `code` (dwData) chosen by the sender, then the
// bytes. A handler receives it through lParam (a pointer to this structure,
// valid during the call); the bytes are exactly those sent.
struct COPYDATASTRUCT {
  std::uint64_t dwData = 0;
  std::uint32_t cbData = 0;
  const void* lpData = nullptr;
};

// The low and high 16 bits of a parameter (LOWORD and HIWORD).
constexpr std::uint16_t loword(std::uint64_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
constexpr std::uint16_t hiword(std::uint64_t value) { return static_cast<std::uint16_t>((value >> 16) & 0xFFFF); }
constexpr WPARAM make_wparam(std::uint16_t low, std::uint16_t high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}

}  // namespace platform
