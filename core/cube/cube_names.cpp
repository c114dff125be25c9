/*
 * Joins a catalogue entry's key and version with a hyphen into one text, extends that text to an
 * icon file name, and screens both parts character by character for use in file names.
 */
#include "core/cube/cube_names.h"

namespace orvia {

std::wstring cube_key_version(const std::wstring& key, const std::wstring& version) { return key + L"-" + version; }

std::wstring cube_key_version(const cube_item& item) { return cube_key_version(item.key, item.version); }

std::wstring cube_icon_file_name(const cube_item& item) { return cube_key_version(item) + L".jpg"; }

bool is_safe_catalogue_text(const std::wstring& text) {
  // A single dot passes, so "1.0" is accepted while "1..0" is refused.
  if (text.find(L"..") != std::wstring::npos) return false;
  for (const wchar_t c : text) {
    if (c == L'/' || c == L'\\' || c == L'"' || c == L'|') return false;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  }
  return true;
}

bool is_safe_catalogue_entry(const cube_item& item) {
  return is_safe_catalogue_text(item.key) && is_safe_catalogue_text(item.version);
}

}  // namespace orvia
