// The catalogue texts that may become file names.
#include "core/cube/cube_names.h"

#include <gtest/gtest.h>

namespace {

// Single dots pass, as in "1.0.10", but two in a row do not. The zero character needs the count
// constructor: from a literal it would become the empty text, which is accepted.
TEST(cube_names, unsafe_catalogue_texts_are_told_apart) {
  const struct {
    std::wstring text;
    bool safe;
  } cases[] = {
      {L"weather", true},
      {L"1.0.10", true},
      {L"\u5929\u6c14", true},
      {L"", true},
      {L"a/b", false},
      {L"a\\b", false},
      {L"..", false},
      {L"1..2", false},
      {L"a\"b", false},
      {L"a|b", false},
      {L"a\nb", false},
      {L"a\tb", false},
      {std::wstring(1, L'\0'), false},
      {L"a\x7f", false},
      {L"a\x85", false},
      {L".hidden", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(orvia::is_safe_catalogue_text(c.text), c.safe);
  }
}

TEST(cube_names, key_version_and_icon_name_join_the_entry_s_texts) {
  orvia::cube_item item;
  item.key = L"Abc";
  item.version = L"1.2";
  EXPECT_EQ(orvia::cube_key_version(item), L"Abc-1.2");
  // "NULL" is joined like any other version text, giving "Abc-NULL"; this function gives it no
  // special meaning.
  EXPECT_EQ(orvia::cube_key_version(L"Abc", L"NULL"), L"Abc-NULL");
  EXPECT_EQ(orvia::cube_icon_file_name(item), L"Abc-1.2.jpg");
}

}  // namespace
