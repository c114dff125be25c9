/*
 * Converts between the fixed 4116-byte record and child_layout in both directions, building
 * integers byte by byte so that the host's byte order does not matter.
 */
#include "browser/child_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/winmsg/copy_data_text.h"

namespace orvia {
namespace {

std::int32_t int32_at(const unsigned char* bytes) {
  // The bytes are widened to unsigned before shifting, so a high top byte never shifts into a sign
  // bit: FF FF FF FF becomes 0xFFFFFFFF, which the memcpy turns into -1.
  const std::uint32_t v = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                          std::uint32_t(bytes[3]) << 24;
  std::int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

void put_int32(std::string& bytes, std::size_t at, std::int32_t value) {
  std::uint32_t v;
  std::memcpy(&v, &value, sizeof v);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool read_child_layout(const platform::COPYDATASTRUCT& record, child_layout& out) {
  if (!record.lpData || record.cbData < child_layout::kRecordBytes) return false;
  const auto* bytes = static_cast<const unsigned char*>(record.lpData);
  child_layout layout;
  layout.x = int32_at(bytes);
  layout.y = int32_at(bytes + 4);
  layout.width = int32_at(bytes + 8);
  layout.height = int32_at(bytes + 12);
  const std::int32_t length = int32_at(bytes + 16);
  // The length comes from the sender, so it is clamped before it becomes a byte count: -5 gives 0,
  // and 5000 gives 2048 units, whose 4096 bytes end exactly at byte 4116.
  const std::uint32_t units = static_cast<std::uint32_t>(std::clamp<std::int32_t>(length, 0, child_layout::kTextUnits));
  layout.text = platform::text_from_copy_data(bytes + 20, std::size_t(units) * 2);
  out = std::move(layout);
  return true;
}

std::string child_layout_bytes(const child_layout& layout) {
  std::string bytes(child_layout::kRecordBytes, '\0');
  put_int32(bytes, 0, layout.x);
  put_int32(bytes, 4, layout.y);
  put_int32(bytes, 8, layout.width);
  put_int32(bytes, 12, layout.height);
  std::string text = platform::copy_data_utf16_text(layout.text);  // units and a zero unit
  const std::size_t max_bytes = (child_layout::kTextUnits - 1) * 2;
  // The zero unit's two bytes do not count against the limit. A text of 3000 units is cut to 4094
  // bytes and gets a new zero, so 4096 bytes and a length of 2048 are stored.
  if (text.size() - 2 > max_bytes) text = text.substr(0, max_bytes) + std::string(2, '\0');
  put_int32(bytes, 16, static_cast<std::int32_t>(text.size() / 2));
  bytes.replace(20, text.size(), text);
  return bytes;
}

}  // namespace orvia
