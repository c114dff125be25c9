// The machine's memory and the memory of its processes, from /proc.
// Thread-safe: no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// GlobalMemoryStatus's figures. "Virtual" is the calling process's address
// space: its size, and what of it no mapping uses yet.
struct memory_status {
  unsigned memory_load = 0;  // percent of the physical memory in use
  std::uint64_t total_physical = 0;
  std::uint64_t available_physical = 0;
  std::uint64_t total_virtual = 0;
  std::uint64_t available_virtual = 0;
};

// Reads /proc/meminfo and /proc/self/status. Figures that cannot be read
// stay 0.
memory_status read_memory_status();

// One process's memory, as the process walk gives it.
struct process_memory {
  unsigned long pid = 0;
  std::wstring exe_name;            // the executable's file name, without folder
  std::uint64_t peak_resident = 0;  // bytes (VmHWM)
  std::uint64_t resident = 0;       // bytes (VmRSS)
};

// Every process whose executable and memory this process may read (those of
// its own user; all of them for root); kernel threads and processes that
// end during the walk are left out.
std::vector<process_memory> list_process_memory();

// The value of `key` ("MemTotal", "VmRSS", ...) in the text of a /proc
// "key: value kB" file, in bytes; nullopt when the key is missing or its
// value is no number (an empty key names nothing). Lines without a unit count as bytes.
std::optional<std::uint64_t> proc_field_bytes(std::string_view text, std::string_view key);

}  // namespace platform
