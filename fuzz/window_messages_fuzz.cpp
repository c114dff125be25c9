// Feeds arbitrary bytes to the readers of the window-message layer: the
// frame reader (whole, and split at a position the input picks), the window
// list reader and the copy-data text reader. None may crash; frames read
// back must encode to the bytes they came from, and a list read back must
// survive another write and read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/message_frame.h"
#include "platform/winmsg/window_list.h"

namespace {

std::vector<platform::message_frame> read_frames(std::string_view first, std::string_view second, std::string& taken) {
  platform::frame_reader reader;
  std::vector<platform::message_frame> frames;
  for (std::string_view part : {first, second}) {
    reader.feed(part);
    platform::message_frame frame;
    while (reader.next(frame) == platform::frame_reader::frame_ready) {
      platform::encode_frame(frame, taken);
      frames.push_back(frame);
    }
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);

  std::string whole_taken, split_taken;
  const auto whole = read_frames(bytes, std::string_view(), whole_taken);
  const auto parts = read_frames(std::string_view(bytes).substr(0, split), std::string_view(bytes).substr(split), split_taken);
  if (whole.size() != parts.size() || whole_taken != split_taken) std::abort();
  if (bytes.compare(0, whole_taken.size(), whole_taken) != 0) std::abort();

  if (auto list = platform::parse_window_list(bytes)) {
    auto again = platform::parse_window_list(platform::format_window_list(*list));
    if (!again || again->size() != list->size()) std::abort();
    for (std::size_t i = 0; i < list->size(); ++i) {
      if ((*again)[i].title != (*list)[i].title || (*again)[i].local_id != (*list)[i].local_id ||
          (*again)[i].parent != (*list)[i].parent) {
        std::abort();
      }
    }
  }

  const std::wstring text = platform::text_from_copy_data(data, size);
  if (text.find(L'\0') != std::wstring::npos) std::abort();
  return 0;
}
