// Reading a child's request for a new tab.
#include "launcher/new_item_request.h"

#include <gtest/gtest.h>

#include "bus/base64.h"
#include "platform/text.h"

using namespace kestin;

namespace {

// `extra` lands just before the closing brace, so it has to bring its own leading comma. The
// nickname goes in as given; callers encode it, or leave it raw to test a bad one.
std::wstring account(const std::string& nickname_base64, const std::string& extra = "") {
  return platform::utf8_to_wide(
      "{\"isp\":\"qzone\",\"game\":\"farm\",\"service\":\"s1\",\"username\":\"u1\",\"nickname\":\"" + nickname_base64 +
      "\",\"password\":\"\"" + extra + "}");
}

TEST(new_item_request, nickname_abc_captions_the_tab_and_the_json_passes_unchanged) {
  const std::wstring json = account(orvia::base64_encode("abc"));
  const auto request = read_new_item_request(L"OPEN_NEW_ITEM@" + json);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->caption, L"abc");
  EXPECT_EQ(request->account_text, json);
  // Characters outside ASCII show that the decoded bytes are read as UTF-8 and not taken one by
  // one.
  const auto chinese = read_new_item_request(L"OPEN_NEW_ITEM@" + account(orvia::base64_encode("农场主")));
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->caption, L"农场主");
}

TEST(new_item_request, one_account_has_one_key_whatever_its_nickname) {
  const auto abc = read_new_item_request(L"OPEN_NEW_ITEM@" + account(orvia::base64_encode("abc")));
  const auto renamed = read_new_item_request(L"OPEN_NEW_ITEM@" + account(orvia::base64_encode("xyz")));
  ASSERT_TRUE(abc && renamed);
  EXPECT_FALSE(abc->account_key.empty());
  EXPECT_EQ(abc->account_key, renamed->account_key);
  // The key taken from a request must match the one computed from the bare JSON, here even with an
  // empty nickname.
  EXPECT_EQ(abc->account_key, account_key_of(account("")));
  std::wstring other = account("");
  // The quotes belong to the search, so the 4 characters replaced are the value "u1" and the field
  // name "username" stays whole.
  other.replace(other.find(L"\"u1\""), 4, L"\"u2\"");
  EXPECT_NE(account_key_of(other), abc->account_key);
  EXPECT_EQ(account_key_of(L"not json"), L"");
}

TEST(new_item_request, what_is_no_readable_request_opens_nothing) {
  const std::wstring good = account(orvia::base64_encode("abc"));
  // Each row is a request text and the start of the reason expected for it. The marker is
  // case-sensitive, and a missing "@" gives another reason than an empty account after it.
  const struct {
    std::wstring text;
    const char* why;
  } table[] = {
      {L"", "not a new-tab request"},
      {L"HELLO@" + good, "not a new-tab request"},
      {L"open_new_item@" + good, "not a new-tab request"},
      {L"OPEN_NEW_ITEM", "new-tab request without an account"},
      {L"OPEN_NEW_ITEM@", "new-tab account not read"},
      {L"OPEN_NEW_ITEM@{\"isp\":\"qzone\"}", "new-tab account not read"},
      {L"OPEN_NEW_ITEM@{\"isp\":1,\"game\":\"farm\",\"service\":\"s\",\"username\":\"u\",\"nickname\":\"\","
       L"\"password\":\"\"}",
       "new-tab account not read"},
      {L"OPEN_NEW_ITEM@not json", "new-tab account not read"},
      // An account holding "@" is cut there by the split.
      {L"OPEN_NEW_ITEM@" + account("", ",\"x\":\"a@b\""), "new-tab account not read"},
  };
  for (const auto& row : table) {
    std::string why;
    EXPECT_FALSE(read_new_item_request(row.text, &why)) << platform::wide_to_utf8(row.text);
    // Compares the beginning only, so a reason may go on with details.
    EXPECT_EQ(why.rfind(row.why, 0), 0u) << why;
  }
}

TEST(new_item_request, account_longer_than_the_command_line_is_refused) {
  // "Tarvin.exe " is 11 units; the line may hold 2047.
  const std::string base = platform::wide_to_utf8(account(""));
  // What is left for padding once the program name and the plain account are counted. The account
  // is pure ASCII, so its UTF-8 bytes equal its UTF-16 units.
  const std::size_t room = 2047 - 11 - base.size();
  // The field around the padding takes 9 characters, so room - 9 fills the line to exactly 2047.
  const std::wstring fits = account("", ",\"pad\":\"" + std::string(room - 9, 'x') + "\"");
  ASSERT_EQ(11 + fits.size(), 2047u);
  EXPECT_TRUE(read_new_item_request(L"OPEN_NEW_ITEM@" + fits));
  // One more "x" makes 2048, the first length refused.
  const std::wstring too_long = account("", ",\"pad\":\"" + std::string(room - 8, 'x') + "\"");
  std::string why;
  EXPECT_FALSE(read_new_item_request(L"OPEN_NEW_ITEM@" + too_long, &why));
  EXPECT_EQ(why, "new-tab account longer than the command line");
  // Units are UTF-16 units: a character outside the BMP counts twice.
  EXPECT_TRUE(fits_command_line(std::wstring(2036, L'a')));
  // 2035 letters and a surrogate pair make 2037 units, and 11 more give 2048. Counting wchar_t
  // elements, which have 32 bits on Linux, would give 2036 and wrongly pass.
  EXPECT_FALSE(fits_command_line(std::wstring(2035, L'a') + L"\U0001F600"));
}

TEST(new_item_request, nickname_that_is_no_base64_gives_an_empty_caption) {
  // Three characters are no whole base64 group of four. The request still counts; only its caption
  // is lost.
  const auto request = read_new_item_request(L"OPEN_NEW_ITEM@" + account("abc"));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->caption, L"");
}

}  // namespace
