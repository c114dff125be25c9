// The layer's readers and writers: frames, window lists, copy-data texts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/message_frame.h"
#include "platform/winmsg/window_list.h"

using namespace platform;

namespace {

// One frame of each of three kinds, with values chosen to catch narrowing: the largest 32-bit
// window, a sequence above 32 bits, a negative lparam. The payload is built with its length, since
// a plain literal would end at its leading zero byte and leave it empty.
std::vector<message_frame> sample_frames() {
  std::vector<message_frame> frames(3);
  frames[0].kind = frame_kind::post;
  frames[0].window = 7;
  frames[0].message = WM_COMMAND;
  frames[0].wparam = IDCANCEL;
  frames[1].kind = frame_kind::send;
  frames[1].window = 0xFFFFFFFF;
  frames[1].message = WM_COPYDATA;
  frames[1].sequence = 1ULL << 60;
  frames[1].copy_code = 200;
  frames[1].payload = std::string("\0\x01\xff zero", 8);
  frames[2].kind = frame_kind::reply;
  frames[2].sequence = 3;
  frames[2].lparam = -5;
  return frames;
}

// Compares field by field, so a field added to message_frame needs its own line here, or the round
// trip will not notice its loss.
void expect_same(const message_frame& a, const message_frame& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.window, b.window);
  EXPECT_EQ(a.message, b.message);
  EXPECT_EQ(a.sequence, b.sequence);
  EXPECT_EQ(a.wparam, b.wparam);
  EXPECT_EQ(a.lparam, b.lparam);
  EXPECT_EQ(a.copy_code, b.copy_code);
  EXPECT_EQ(a.payload, b.payload);
}

TEST(message_frame, frames_read_back_however_the_bytes_are_split) {
  const auto frames = sample_frames();
  std::string bytes;
  for (const auto& each : frames) encode_frame(each, bytes);
  // Both end positions are included, so the reader is also fed an empty part before or after the
  // whole text. At the other splits a frame cut in two has to wait in the reader for the second
  // part.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    frame_reader reader;
    std::vector<message_frame> read;
    for (std::string_view part : {std::string_view(bytes).substr(0, split), std::string_view(bytes).substr(split)}) {
      reader.feed(part);
      message_frame frame;
      while (reader.next(frame) == frame_reader::frame_ready) read.push_back(frame);
    }
    ASSERT_EQ(read.size(), frames.size()) << "split at " << split;
    for (std::size_t i = 0; i < frames.size(); ++i) expect_same(read[i], frames[i]);
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(message_frame, bad_lengths_and_kinds_are_refused) {
  const std::string too_short("\x10\x00\x00\x00", 4);
  std::string too_long("\xff\xff\xff\xff", 4);
  std::string bad_kind;
  encode_frame(message_frame{}, bad_kind);
  // The kind follows the four length bytes, so it is byte 4.
  bad_kind[4] = 9;
  std::string reserved_set;
  encode_frame(message_frame{}, reserved_set);
  reserved_set[7] = 1;
  for (const std::string& bytes : {too_short, too_long, bad_kind, reserved_set}) {
    frame_reader reader;
    // The zeros complete the short frame: a length of 16, low byte first, has all its bytes here,
    // so bad_input cannot be confused with waiting for more.
    reader.feed(bytes + std::string(64, '\0'));
    message_frame frame;
    EXPECT_EQ(reader.next(frame), frame_reader::bad_input);
    EXPECT_FALSE(reader.error().empty());
    EXPECT_EQ(reader.next(frame), frame_reader::bad_input) << "bad input is final";
  }
}

TEST(window_list, list_text_round_trips_titles_with_escapes) {
  // The list holds one window per line, so line breaks and backslashes inside a title must be
  // escaped to survive. The empty title and the largest 32-bit id are the other edges.
  const std::vector<listed_window> windows = {
      {1, 0, "Tarvin"}, {2, make_hwnd(10, 1), "line\nfeed\\back\rslash"}, {4294967295u, 0, "自动升级"}, {9, 0, ""}};
  const auto read = parse_window_list(format_window_list(windows));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ((*read)[i].local_id, windows[i].local_id);
    EXPECT_EQ((*read)[i].parent, windows[i].parent);
    EXPECT_EQ((*read)[i].title, windows[i].title);
  }
}

TEST(window_list, bad_lines_are_skipped_and_a_bad_header_refused) {
  EXPECT_FALSE(parse_window_list("velmora-windows/2\n1 0 x\n"));
  EXPECT_FALSE(parse_window_list(""));
  // Only id 5 remains. Zero, a non-number, an unknown escape and an id above 32 bits each cost
  // just their own line, and the last line is dropped because it has no newline.
  const auto read = parse_window_list(
      "velmora-windows/1\n"
      "0 0 zero id\n"
      "x 0 not a number\n"
      "3 0 bad \\q escape\n"
      "99999999999 0 too big\n"
      "5 0 good\n"
      "6 0 cut short");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].local_id, 5u);
  EXPECT_EQ((*read)[0].title, "good");
}

TEST(copy_data_text, texts_travel_as_utf16_with_their_zero) {
  const std::wstring text = L"OPEN_NEW_ITEM@{\"nickname\":\"农场\"} \U0001F600";
  const std::string bytes = copy_data_utf16_text(text);
  // 33 BMP characters, one pair of surrogates, one zero unit.
  EXPECT_EQ(bytes.size(), (text.size() - 1 + 2 + 1) * 2);
  // Each unit is written low byte first, so 'O' becomes 4F 00.
  EXPECT_EQ(bytes.substr(0, 4), std::string("O\0P\0", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0\0", 2));
  EXPECT_EQ(text_from_copy_data(bytes.data(), bytes.size()), text);
}

TEST(copy_data_text, reading_stops_at_the_first_zero_or_the_byte_count) {
  // The units are a, b, zero, c: the third ends the text and c is not read.
  const std::string bytes("a\0b\0\0\0c\0", 8);
  EXPECT_EQ(text_from_copy_data(bytes.data(), bytes.size()), L"ab");
  EXPECT_EQ(text_from_copy_data(bytes.data(), 3), L"a") << "an odd last byte is no unit";
  EXPECT_EQ(text_from_copy_data(nullptr, 8), L"");
  COPYDATASTRUCT record;
  // The record's own count limits the reading to one unit, though more bytes follow in the buffer.
  record.cbData = 2;
  record.lpData = bytes.data();
  EXPECT_EQ(text_from_copy_data(record), L"a");
}

}  // namespace
