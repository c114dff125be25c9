// The check of a 7z package's entries before it is unpacked, over the
// technical listing that 7zr prints. Thread-safe: no state.
#pragma once

#include <string>

namespace orvia {

// The first entry of a technical listing (`7zr l -slt -ba`) that must not be
// unpacked, with the reason ("absolute path: /etc/x", "'..' in path: ../x",
// "link: lib/x"); "" when every entry is safe. A path counts as absolute
// when it starts with '/' or '\' or a drive letter and colon; '\' counts as
// a separator too.
CULMETH_API std::string unsafe_archive_entry(const std::string& listing);

}  // namespace orvia
