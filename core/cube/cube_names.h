// The texts the platform derives from a catalogue entry's key and version,
// and the test that keeps a catalogue from naming files of its choice.
// Thread-safe: no state.
#pragma once

#include <string>

#include "common/cube_item.h"

namespace orvia {

// key + "-" + version: the agent's cache text and a cube's install folder.
CULMETH_API std::wstring cube_key_version(const std::wstring& key, const std::wstring& version);
CULMETH_API std::wstring cube_key_version(const cube_item& item);

// key + "-" + version + ".jpg": the cube's file in the modules icon folder.
CULMETH_API std::wstring cube_icon_file_name(const cube_item& item);

// True when `text`, a key or a version the catalogue sent, may become part
// of a file name: it holds no "/", "\", "..", double quote, "|" and no
// control character (U+0000 to U+001F, U+007F to U+009F).
CULMETH_API bool is_safe_catalogue_text(const std::wstring& text);

// Both the key and the version of `item` pass is_safe_catalogue_text.
CULMETH_API bool is_safe_catalogue_entry(const cube_item& item);

}  // namespace orvia
