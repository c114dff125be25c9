/*
 * Turns the text of /proc files into byte counts, for the whole machine and for single processes.
 * Both go through the same two steps: a file is read whole into a string, then one key at a time
 * is looked up in it. A missing file, a missing key and a malformed value all end as nullopt, and
 * the code asking decides whether that means 0, a substitute figure or leaving the process out.
 */
#include "platform/memory_status.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace platform {

namespace {

// A file that cannot be opened gives an empty string, in which no key is found, so callers need no
// separate error path.
std::string read_proc_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The size of a process's address space: its RLIMIT_AS when one is set,
// else what the kernel gives user space (47 bits on x86-64; 3 GiB on 32-bit).
std::uint64_t address_space_size() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return static_cast<std::uint64_t>(limit.rlim_cur);
  return sizeof(void*) == 8 ? (std::uint64_t(1) << 47) : (std::uint64_t(3) << 30);
}

std::string exe_name_of(const std::string& pid) {
  char target[4096];
  const ssize_t length = ::readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
  if (length <= 0) return std::string();
  std::string path(target, static_cast<size_t>(length));
  // The kernel adds this mark to the link once a running program's file has been removed. Left in
  // place, "/opt/a/tool (deleted)" would be listed as "tool (deleted)" instead of "tool".
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::uint64_t> proc_field_bytes(std::string_view text, std::string_view key) {
  if (key.empty()) return std::nullopt;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow the key directly, so "Mem" does not match the line "MemTotal: 5 kB".
    // The length test comes first because line[key.size()] needs a character there.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
    size_t pos = key.size() + 1;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::uint64_t value = 0;
    size_t digits = 0;
    for (; pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])); ++pos, ++digits) {
      // Checked before multiplying: up to this bound, value * 10 + 9 still fits in 64 bits, so no
      // digit can make the number wrap.
      if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(line[pos] - '0');
    }
    if (digits == 0) return std::nullopt;
    const std::string_view unit = line.substr(pos);
    if (unit.find("kB") != std::string_view::npos) {
      if (value > UINT64_MAX / 1024) return std::nullopt;
      value *= 1024;
    }
    return value;
  }
  return std::nullopt;
}

memory_status read_memory_status() {
  memory_status status;
  const std::string meminfo = read_proc_file("/proc/meminfo");
  status.total_physical = proc_field_bytes(meminfo, "MemTotal").value_or(0);
  status.available_physical = proc_field_bytes(meminfo, "MemAvailable").value_or(0);
  // Guards against dividing by zero and against an unsigned difference that wraps; otherwise the
  // load stays 0. With 8000 total and 2000 available, 6000 * 100 / 8000 gives 75.
  if (status.total_physical > 0 && status.available_physical <= status.total_physical)
    status.memory_load =
        static_cast<unsigned>((status.total_physical - status.available_physical) * 100 / status.total_physical);
  status.total_virtual = address_space_size();
  const std::uint64_t used = proc_field_bytes(read_proc_file("/proc/self/status"), "VmSize").value_or(0);
  status.available_virtual = used < status.total_virtual ? status.total_virtual - used : 0;
  return status;
}

std::vector<process_memory> list_process_memory() {
  std::vector<process_memory> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    // Process folders are named by their number alone. This also passes over "self", which would
    // list the calling process twice.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string exe = exe_name_of(pid);
    if (exe.empty()) continue;  // a kernel thread, another user's process, or gone
    const std::string status = read_proc_file("/proc/" + pid + "/status");
    const auto resident = proc_field_bytes(status, "VmRSS");
    // The process may have ended since its link was read, which leaves the text empty and this
    // field missing.
    if (!resident) continue;
    process_memory record;
    record.pid = std::stoul(pid);
    record.exe_name = utf8_to_wide(exe);
    record.resident = *resident;
    record.peak_resident = proc_field_bytes(status, "VmHWM").value_or(*resident);
    processes.push_back(std::move(record));
  }
  ::closedir(proc);
  return processes;
}

}  // namespace platform
