// The launcher's layout record as the browser reads it, and the pure parts
// of the page controllers.
#include "browser/child_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "browser/main_browser_ctrl.h"
#include "browser/qqfarm_browser_ctrl.h"
#include "platform/text.h"
#include "platform/winmsg/copy_data_text.h"

namespace {

// A record with the text units written as given and the length field set
// apart from them.
std::string record_with(const std::u16string& units, std::int32_t length, std::int32_t x = 3) {
  // The record is 4116 bytes: x, y, width, height and length as five 32-bit fields (20 bytes),
  // then 2048 text units of two bytes each. Unit i therefore starts at byte 20 + 2 * i.
  orvia::child_layout layout;
  layout.x = x;
  layout.y = 33;
  layout.width = 948;
  layout.height = 648;
  std::string bytes = orvia::child_layout_bytes(layout);
  // The bound is on the unit's second byte. The last unit, 2047, ends at byte 20 + 4094 + 1 = 4115
  // and still fits; further units are dropped.
  for (std::size_t i = 0; i < units.size() && 20 + 2 * i + 1 < bytes.size(); ++i) {
    bytes[20 + 2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[20 + 2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  // Written last, over the length that child_layout_bytes() computed, so that it can disagree with
  // the text.
  std::memcpy(&bytes[16], &length, 4);
  return bytes;
}

// lpData points into `bytes` without a copy, so the string must outlive the use of the result.
platform::COPYDATASTRUCT copy_of(const std::string& bytes, std::uint64_t code = 2) {
  platform::COPYDATASTRUCT c;
  c.dwData = code;
  c.cbData = static_cast<std::uint32_t>(bytes.size());
  c.lpData = bytes.data();
  return c;
}

TEST(child_layout, record_decoding_table) {
  const std::u16string url = u"http://a/b";
  std::u16string with_nul = u"http://a";
  // Appended on its own because a string built from a literal would end at an embedded zero. The
  // text becomes 8 + 1 + 7 = 16 units, and the 17 in the table counts a closing zero as well.
  with_nul.push_back(0);
  with_nul += u"/hidden";
  const std::u16string full(2048, u'x');
  struct decode_case {
    const char* name;
    std::string bytes;
    bool read;
    std::wstring text;
  } cases[] = {
      {"text and its zero", record_with(url + u'\0', 11), true, L"http://a/b"},
      {"cut at the first NUL", record_with(with_nul, 17), true, L"http://a"},
      {"longer than its length field", record_with(url, 5), true, L"http:"},
      {"length over 2048 stops at the record's end", record_with(full, 5000), true, std::wstring(2048, L'x')},
      {"negative length", record_with(url, -7), true, L""},
      {"zero length", record_with(url, 0), true, L""},
      {"short record", record_with(url, 11).substr(0, 4115), false, L""},
      {"header only", record_with(url, 11).substr(0, 20), false, L""},
  };
  for (const decode_case& c : cases) {
    orvia::child_layout out;
    // A marker that shows whether a refused record leaves the caller's text alone.
    out.text = L"untouched";
    EXPECT_EQ(orvia::read_child_layout(copy_of(c.bytes), out), c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(out.text, c.text) << c.name;
      EXPECT_EQ(out.x, 3) << c.name;
      EXPECT_EQ(out.height, 648) << c.name;
    } else {
      EXPECT_EQ(out.text, L"untouched") << c.name;
    }
  }
}

TEST(child_layout, no_data_is_no_record) {
  platform::COPYDATASTRUCT c;
  // The size is that of a full record, so only the absent data pointer can cause the refusal.
  c.cbData = 4116;
  orvia::child_layout out;
  EXPECT_FALSE(orvia::read_child_layout(c, out));
}

TEST(child_layout, launcher_bytes_read_back_with_negative_coordinates_and_a_chinese_text) {
  orvia::child_layout in;
  in.x = -20;
  in.y = 7;
  in.width = 100;
  in.height = 50;
  in.text = L"http://农场/";
  const std::string bytes = orvia::child_layout_bytes(in);
  ASSERT_EQ(bytes.size(), 4116u);
  std::int32_t length = 0;
  std::memcpy(&length, &bytes[16], 4);
  EXPECT_EQ(length, 11);
  orvia::child_layout out;
  ASSERT_TRUE(orvia::read_child_layout(copy_of(bytes), out));
  EXPECT_EQ(out.x, -20);
  EXPECT_EQ(out.y, 7);
  EXPECT_EQ(out.width, 100);
  EXPECT_EQ(out.text, in.text);
}

TEST(child_layout, an_overlong_text_is_cut_to_2047_units_and_its_zero) {
  orvia::child_layout in;
  in.text = std::wstring(3000, L'a');
  const std::string bytes = orvia::child_layout_bytes(in);
  ASSERT_EQ(bytes.size(), 4116u);
  orvia::child_layout out;
  ASSERT_TRUE(orvia::read_child_layout(copy_of(bytes), out));
  // The text area holds 2048 units and one of them is kept for the zero, so 2047 of the 3000
  // letters survive.
  EXPECT_EQ(out.text.size(), 2047u);
}

TEST(page_controllers, open_account_accepts_only_bounded_digit_qqs) {
  struct qq_case {
    std::wstring qq;
    bool valid;
  } cases[] = {
      {L"12345", true},          {L"1", true},
      {std::wstring(20, L'9'), true}, {std::wstring(21, L'9'), false},
      {L"", false},              {L"12a45", false},
      {L"123\"}", false},        {L"１２３", false},
      {L"-1", false},
  };
  // Between 1 and 20 ASCII digits pass. The full-width digits in the table are digits to Unicode,
  // yet they have to be refused, so a check by character class alone would be too wide.
  for (const qq_case& c : cases) EXPECT_EQ(orvia::main_browser_ctrl::valid_qq(c.qq), c.valid) << platform::wide_to_utf8(c.qq);
}

TEST(page_controllers, the_open_request_account_has_no_password_and_an_escaped_nickname) {
  const orvia::game_account a = orvia::main_browser_ctrl::open_request_account(L"12345", L"a\"b}\\");
  EXPECT_EQ(a.isp, L"Tencent");
  EXPECT_EQ(a.game, L"qqfarm");
  EXPECT_EQ(a.service, L"qzone");
  EXPECT_TRUE(a.password.empty());
  const std::string text = a.to_string();
  // The key stays in the text even though the value is empty.
  EXPECT_NE(text.find("\"password\""), std::string::npos);
  EXPECT_NE(text.find(R"(a\"b}\\)"), std::string::npos) << text;
}

TEST(page_controllers, file_urls_escape_what_is_no_path_character) {
  EXPECT_EQ(orvia::file_url("/opt/v/resources/views/main/qq_account/index.html"),
            L"file:///opt/v/resources/views/main/qq_account/index.html");
  // A bare # or ? would begin a fragment or a query and cut the path short. The Chinese character
  // is escaped byte by byte from its UTF-8 form, which gives three escapes.
  EXPECT_EQ(orvia::file_url("/a b/农#?.html"), L"file:///a%20b/%E5%86%9C%23%3F.html");
}

TEST(page_controllers, the_wrapper_injection_appends_a_script_with_the_escaped_address) {
  const std::wstring script =
      orvia::qqfarm_browser_ctrl::wrapper_injection_script(L"http://h/w.js\"</script>");
  EXPECT_NE(script.find(L"d.createElement(\"script\")"), std::wstring::npos);
  EXPECT_NE(script.find(L"a.id=\"a\""), std::wstring::npos);
  EXPECT_NE(script.find(L"a.charset=\"utf-8\""), std::wstring::npos);
  // The address holds a quote followed by a closing script tag. Putting a backslash before the
  // quote would still leave this sequence in the text, so the escaping must also change what
  // follows the quote, or replace the quote itself.
  EXPECT_EQ(script.find(L"\"</script>"), std::wstring::npos);
  EXPECT_NE(script.find(L"(screen,document,encodeURIComponent)"), std::wstring::npos);
}

}  // namespace
