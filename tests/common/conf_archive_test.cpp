// The inter-process archives of the assistant's settings and user: the
// designed text, what Boost's own wide text archives make of it, and damaged
// texts.
#include "common/conf_archive.h"

#include <gtest/gtest.h>

#include <boost/archive/text_wiarchive.hpp>
#include <boost/archive/text_woarchive.hpp>
#include <sstream>

#include "common/orvia_err.h"
#include "platform/text.h"
#include "tests/support/plain_archive_records.h"

namespace {

using test_support::plain_profile;

// The password stays empty and the name contains a blank, so the tests cover both an empty text
// and one that cannot be split at spaces.
orvia::user_profile sample_profile() {
  orvia::user_profile profile;
  profile.spare_flag = true;
  profile.id = 1000;
  profile.username = L"张 三";
  profile.email = L"e@x";
  profile.create = L"2010-03-26 14:05:09";
  profile.spare_value = 7;
  return profile;
}

std::string shown(const std::wstring& text) { return platform::wide_to_utf8(text); }

TEST(conf_archive, settings_archive_is_the_designed_text) {
  orvia::kestin_conf conf;
  conf.appdata_home = L"C:\\D";
  conf.kestin_home = L"E:\\K";
  // Each string is preceded by its length: 22 for the signature, then 4 for C:\D and 4 for E:\K,
  // as the doubled backslash in the source is one character. The 5 is the archive version.
  EXPECT_EQ(orvia::to_archive_text(conf), L"22 serialization::archive 5 0 0 4 C:\\D 4 E:\\K");
}

TEST(conf_archive, profile_archive_writes_members_in_record_order) {
  // An empty string is its length and the one space after it, so the next
  // token follows after two spaces, as Boost writes it.
  EXPECT_EQ(orvia::to_archive_text(sample_profile()),
            L"22 serialization::archive 5 0 0 1 1000 3 张 三 0  3 e@x 19 2010-03-26 14:05:09 7");
  orvia::user_profile plain;
  plain.id = 1000;
  plain.username = L"张三";
  plain.email = L"z@x";
  EXPECT_EQ(orvia::to_archive_text(plain), L"22 serialization::archive 5 0 0 0 1000 2 张三 0  3 z@x 0  0");
}

TEST(conf_archive, plain_boost_reader_gets_every_member_back) {
  orvia::user_profile profile = sample_profile();
  profile.password = L"x y";
  profile.username = L"\U00020000 名字 ";  // beyond 16 bits, and a trailing blank
  // This check goes one way, from our writer to Boost's reader. It shows that the text is a real
  // Boost archive and not merely one our own reader accepts.
  std::wistringstream in(orvia::to_archive_text(profile));
  boost::archive::text_wiarchive archive(in);
  plain_profile read;
  archive >> read;
  EXPECT_EQ(archive.get_library_version(), orvia::kConfArchiveVersion);
  EXPECT_TRUE(read.spare_flag);
  EXPECT_EQ(read.id, 1000);
  EXPECT_EQ(read.username, profile.username);
  EXPECT_EQ(read.password, L"x y");
  EXPECT_EQ(read.email, L"e@x");
  EXPECT_EQ(read.create, profile.create);
  EXPECT_EQ(read.spare_value, 7);
}

TEST(conf_archive, reader_takes_what_boost_itself_writes_at_its_own_version) {
  plain_profile written;
  written.id = -3;
  written.username = L"农场";
  written.create = L" ";
  std::wostringstream out;
  {
    // The inner scope destroys the archive before out.str() is read, since a Boost archive may
    // complete its output only in its destructor.
    boost::archive::text_woarchive archive(out);
    // Saved as const, because Boost guards against saving non-const objects that it tracks.
    archive << static_cast<const plain_profile&>(written);
  }
  orvia::user_profile read;
  orvia::read_archive_text(out.str(), read);
  EXPECT_EQ(read.id, -3);
  EXPECT_EQ(read.username, L"农场");
  EXPECT_EQ(read.create, L" ");
}

TEST(conf_archive, records_survive_the_round_trip) {
  // Paths with blanks inside, at the end or made up of nothing but whitespace survive only if the
  // reader goes by the length and does not skip or trim blanks.
  const std::pair<const wchar_t*, const wchar_t*> homes[] = {
      {L"", L""},
      {L"/home/用户/数据 盘/velmora", L"/opt/kestin "},
      {L"C:\\ProgramData\\velmora", L"\n\t"},
  };
  for (const auto& home : homes) {
    orvia::kestin_conf conf;
    conf.appdata_home = home.first;
    conf.kestin_home = home.second;
    orvia::kestin_conf read;
    orvia::read_archive_text(orvia::to_archive_text(conf), read);
    EXPECT_EQ(read.appdata_home, conf.appdata_home);
    EXPECT_EQ(read.kestin_home, conf.kestin_home);
  }
  orvia::user_profile read;
  orvia::read_archive_text(orvia::to_archive_text(sample_profile()), read);
  EXPECT_EQ(read.to_string(), sample_profile().to_string());
  // Checked separately, so that the test does not depend on to_string() showing the two spare
  // members.
  EXPECT_EQ(read.spare_flag, true);
  EXPECT_EQ(read.spare_value, 7);
}

TEST(conf_archive, damaged_archives_raise_conf_err_and_leave_the_record) {
  // In order: text that ends early, a signature that is misspelt or has a negative or huge length,
  // an unknown version 99, and string lengths that are huge, negative, longer than the remaining
  // text or not a number.
  const wchar_t* damaged[] = {
      L"",
      L"22 serialization::archive 5",
      L"21 serialization::archiv 5 0 0 1 a 1 b",
      L"-2 serialization::archive 5 0 0 1 a 1 b",
      L"99999999999 serialization::archive 5 0 0 1 a 1 b",
      L"22 serialization::archive 99 0 0 1 a 1 b",
      L"22 serialization::archive 5 0 0 99999999999 a",
      L"22 serialization::archive 5 0 0 -1 a",
      L"22 serialization::archive 5 0 0 1 a 5 b",
      L"22 serialization::archive 5 0 0 x a 1 b",
  };
  for (const wchar_t* text : damaged) {
    SCOPED_TRACE(shown(text));
    orvia::kestin_conf conf;
    conf.appdata_home = L"kept";
    try {
      orvia::read_archive_text(text, conf);
      // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the test.
      ADD_FAILURE() << "no error";
    } catch (const orvia::conf_err& e) {
      EXPECT_EQ(std::wstring(e.msg()).rfind(L"bad archive: ", 0), 0u) << shown(e.msg());
    }
    // In the row ending "1 a 5 b" the first string is good and only the second is damaged. "kept"
    // must survive that too, so the record may be filled only after the whole text has been read.
    EXPECT_EQ(conf.appdata_home, L"kept");
  }
}

}  // namespace
