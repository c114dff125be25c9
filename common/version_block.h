// The version block that the build writes into each program and shared
// library (cmake/velmora.cmake, velmora_version_info), read back from the
// file: the section ".velmora_version" of an ELF file, holding texts such as
// "FileVersion" and "ProductName". The layout is in doc/version_block.md.
// Thread-safe: no state.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvia {

// The name of the ELF section that holds the block.
constexpr const char* kVersionSection = ".velmora_version";
// The first text of a block of the layout this reader knows.
constexpr const char* kVersionBlockMagic = "velmora-version/1";

// The texts of the version block of the file at `path` (UTF-8), key to value.
// Nothing when the file cannot be read, is not an ELF file of this machine's
// byte order, has no such section, or its block is damaged; never throws on
// a damaged file.
std::optional<std::map<std::string, std::string>> read_version_block(const std::string& path);

// Parses the bytes of a version section; nothing when they do not start with
// a well-formed block.
std::optional<std::map<std::string, std::string>> parse_version_block(std::string_view bytes);

// Where a module named by `name` lies. A name with a '/' is taken as it
// stands. A bare name is looked up as a library is: in the running program's
// folder, the current folder, each folder of $LD_LIBRARY_PATH, the standard
// library folders, then each folder of $PATH; in each folder first under the
// name as given, then under its Linux form (platform::program_file_name:
// "Velmora.exe" -> "Velmora"). "" when no regular file is found.
std::string find_module_file(const std::string& name);

}  // namespace orvia
