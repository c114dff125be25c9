#include "common/version_block.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// A block is a few dozen bytes; anything far larger is not one of ours.
constexpr std::uint64_t kMaxBlockBytes = 64 * 1024;
constexpr std::uint64_t kMaxSectionNameTable = 1024 * 1024;

// An open file read at given offsets, every read checked against its size.
class elf_file {
 public:
  explicit elf_file(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
  }
  ~elf_file() {
    if (fd_ >= 0) ::close(fd_);
  }
  elf_file(const elf_file&) = delete;
  elf_file& operator=(const elf_file&) = delete;

  // Reads exactly `length` bytes at `offset`; false when they are not all there.
  bool read(std::uint64_t offset, void* out, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    auto* p = static_cast<char*>(out);
    while (length > 0) {
      const ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

template <class Ehdr, class Shdr>
std::optional<std::string> read_section(const elf_file& file, const char* wanted) {
  Ehdr header;
  if (!file.read(0, &header, sizeof header)) return std::nullopt;
  if (header.e_shoff == 0 || header.e_shentsize < sizeof(Shdr)) return std::nullopt;
  auto section = [&](std::uint64_t index, Shdr& out) {
    return file.read(header.e_shoff + index * header.e_shentsize, &out, sizeof out);
  };
  // Past 0xff00 sections the count and the name table's index move into
  // section 0 (the ELF extended numbering).
  std::uint64_t count = header.e_shnum;
  std::uint64_t names_index = header.e_shstrndx;
  if (count == 0 || names_index == SHN_XINDEX) {
    Shdr first;
    if (!section(0, first)) return std::nullopt;
    if (count == 0) count = first.sh_size;
    if (names_index == SHN_XINDEX) names_index = first.sh_link;
  }
  Shdr names;
  if (names_index >= count || !section(names_index, names) || names.sh_type == SHT_NOBITS) return std::nullopt;
  if (names.sh_size > kMaxSectionNameTable) return std::nullopt;
  std::string name_table(names.sh_size, '\0');
  if (!file.read(names.sh_offset, name_table.data(), names.sh_size)) return std::nullopt;

  for (std::uint64_t k = 0; k < count; ++k) {
    Shdr candidate;
    if (!section(k, candidate)) return std::nullopt;  // a count beyond the file
    if (candidate.sh_name >= name_table.size()) continue;
    if (std::strcmp(name_table.c_str() + candidate.sh_name, wanted) != 0) continue;
    if (candidate.sh_type == SHT_NOBITS || candidate.sh_size > kMaxBlockBytes) return std::nullopt;
    std::string bytes(candidate.sh_size, '\0');
    if (!file.read(candidate.sh_offset, bytes.data(), candidate.sh_size)) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

std::optional<std::string> read_elf_section(const std::string& path, const char* wanted) {
  elf_file file(path);
  unsigned char ident[EI_NIDENT];
  if (!file.read(0, ident, sizeof ident)) return std::nullopt;
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
  // Fields are read in this machine's byte order; a file of the other order
  // is not one of this build's.
  const unsigned char own_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_DATA] != own_order) return std::nullopt;
  if (ident[EI_CLASS] == ELFCLASS64) return read_section<Elf64_Ehdr, Elf64_Shdr>(file, wanted);
  if (ident[EI_CLASS] == ELFCLASS32) return read_section<Elf32_Ehdr, Elf32_Shdr>(file, wanted);
  return std::nullopt;
}

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders of a search-path variable; an empty entry means the current
// folder, as the dynamic loader reads it.
void append_search_path(const char* variable, std::vector<std::string>& folders) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return;
  std::string list = value;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = list.find(':', start);
    const std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    folders.push_back(folder.empty() ? "." : folder);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
}

std::vector<std::string> module_search_folders() {
  std::vector<std::string> folders;
  const std::string program_folder = platform::folder_of(platform::own_program_path());
  if (!program_folder.empty()) folders.push_back(program_folder);
  folders.push_back(".");
  append_search_path("LD_LIBRARY_PATH", folders);
  const std::string arch = VELMORA_LIBRARY_ARCHITECTURE;
  if (!arch.empty()) {
    folders.push_back("/usr/local/lib/" + arch);
    folders.push_back("/lib/" + arch);
    folders.push_back("/usr/lib/" + arch);
  }
  folders.push_back("/usr/local/lib");
  folders.push_back("/lib");
  folders.push_back("/usr/lib");
  append_search_path("PATH", folders);
  return folders;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parse_version_block(std::string_view bytes) {
  // Texts one after another, each ended by a zero byte: the magic, then key
  // and value in turn, then an empty key. What follows the end is padding.
  std::vector<std::string_view> texts;
  std::size_t start = 0;
  while (true) {
    const std::size_t zero = bytes.find('\0', start);
    if (zero == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view text = bytes.substr(start, zero - start);
    start = zero + 1;
    if (text.empty() && texts.size() % 2 == 1) break;  // the empty key
    texts.push_back(text);
  }
  if (texts.empty() || texts.front() != kVersionBlockMagic) return std::nullopt;
  std::map<std::string, std::string> block;
  for (std::size_t k = 1; k + 1 < texts.size(); k += 2) block.emplace(texts[k], texts[k + 1]);
  return block;
}

std::optional<std::map<std::string, std::string>> read_version_block(const std::string& path) {
  const std::optional<std::string> bytes = read_elf_section(path, kVersionSection);
  if (!bytes) return std::nullopt;
  return parse_version_block(*bytes);
}

std::string find_module_file(const std::string& name) {
  const std::string path = platform::native_path(name);
  if (path.empty()) return std::string();
  if (path.find('/') != std::string::npos) return is_regular_file(path) ? path : std::string();
  const std::string linux_name = platform::wide_to_utf8(platform::program_file_name(platform::utf8_to_wide(path)));
  for (const std::string& folder : module_search_folders()) {
    for (const std::string* candidate : {&path, &linux_name}) {
      const std::string full = folder + "/" + *candidate;
      if (is_regular_file(full)) return full;
    }
  }
  return std::string();
}

}  // namespace orvia
