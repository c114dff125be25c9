/*
 * Checks version texts and the version block embedded in a built library. One group covers pure
 * text functions: normalizing, showing a build number, and two comparisons that treat empty text
 * differently. The other reads real files: the built libcontext.so, copied into temporary folders
 * and then moved, cut, replaced or damaged, must give its version and product name or the fallback
 * texts, and parse_version_block is fed hand-made bytes directly. Expected versions come from the
 * build's own macro, so they follow the project version.
 */
#include "common/version_utls.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/version_block.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

const std::wstring kBuiltVersion = platform::utf8_to_wide(VELMORA_PROJECT_VERSION);
const std::wstring kNoVersion = L"none";
// Compared letter for letter, so this spelling is part of what callers get and can't be corrected
// here alone.
const std::wstring kNoProduct = L"cant not find the Product Name";

TEST(version_utls, normalize_version_text_turns_the_resource_form_into_dots) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L" 1, 0, 2, 17 ", L"1.0.2.17"},
      {L"1, 0, 0, 34", L"1.0.0.34"},
      {L"\t1.2.3.4\r\n", L"1.2.3.4"},
      {L"1,2", L"1.2"},
      {L"", L""},
      {L"none", L"none"},
  };
  // Each text is copied out of the const table because normalize_version_text changes its argument
  // in place.
  for (auto [text, normalized] : cases) {
    orvia::normalize_version_text(text);
    EXPECT_EQ(text, normalized);
  }
}

struct less_case {
  std::wstring a;
  std::wstring b;
  bool less;
};

// The trace shows the pair as "a < b", so a failing row can be found in the table.
void expect_less(const std::vector<less_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::wide_to_utf8(c.a + L" < " + c.b));
    EXPECT_EQ(orvia::version_less(c.a, c.b), c.less);
  }
}

// An empty version on either side makes the answer false, so "not less" does not mean "newer or
// equal" when one side is unknown.
TEST(version_utls, version_less_compares_numbers_field_by_field) {
  expect_less({
      {L"1.0.0.9", L"1.0.0.10", true},    // numbers, not text
      {L"1.0.1.0", L"1.0.0.99", false},
      {L"1.0.0.99", L"1.0.1.0", true},
      {L"1.2.3.4", L"1.2.3.4", false},
      {L"2.0.0.0", L"10.0.0.0", true},
      {L"", L"1.0.0.0", false},
      {L"1.0.0.0", L"", false},
      {L"", L"", false},
  });
}

TEST(version_utls, version_less_counts_missing_fields_as_zero) {
  expect_less({
      {L"1.2", L"1.2.0.0", false},
      {L"1.2.0.0", L"1.2", false},
      {L"1.2", L"1.2.0.1", true},
      {L"1.2.0.1", L"1.2", false},
      {L"none", L"1.0.0.34", true},  // a host without a version is older than any
      {L"1.0.0.34", L"none", false},
      {L"1", L"0.9.9.9", false},
  });
}

// Everything after the third dot goes into the brackets, so "1.2.3.4.5" shows "4.5" there. With
// fewer than three dots the brackets stay but are empty; empty input gets no brackets.
TEST(version_utls, version_with_build_puts_the_rest_after_the_third_dot_apart) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"1.2.3.4", L"1.2.3(build:4)"},
      {L"1.2.3.4.5", L"1.2.3(build:4.5)"},
      {L"1.2", L"1.2(build:)"},
      {L"1.2.3", L"1.2.3(build:)"},
      {L"", L""},
  };
  for (const auto& [version, shown] : cases) EXPECT_EQ(orvia::version_with_build(version), shown);
}

std::string built_library() { return test_support::binary_folder() + "/libcontext.so"; }

// Both streams close when the function returns, so the copy is completely written before the
// caller opens it. The target path is handed back for use in an initializer.
std::string copy_of(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return to;
}

TEST(file_version_info, reads_the_version_the_build_wrote) {
  test_support::temp_folder folder;
  // The copy gets a name of its own so that the library beside the program can't answer for it.
  // The search path set next puts a missing folder and an empty entry before the right one, and
  // the lookup has to get past both.
  const std::string moved = copy_of(built_library(), folder.path() + "/libmoved.so");
  ::setenv("LD_LIBRARY_PATH", ("/no/such/folder::" + folder.path()).c_str(), 1);

  const std::pair<const char*, std::wstring> names[] = {
      {"full path", platform::utf8_to_wide(built_library())},
      {"bare name, found beside the running program", L"libcontext.so"},
      {"designed name", L"libcontext.dll"},
      {"bare name, found on LD_LIBRARY_PATH", L"libmoved.so"},
  };
  for (const auto& [what, name] : names) {
    SCOPED_TRACE(what);
    orvia::file_version_info info(name);
    EXPECT_EQ(info.file_version(), kBuiltVersion);
    EXPECT_EQ(info.product_name(), L"Velmora");
  }
}

TEST(file_version_info, a_file_without_version_block_answers_the_fallback_texts) {
  test_support::temp_folder folder;
  const std::string text_file = folder.path() + "/notes.txt";
  std::ofstream(text_file) << "no ELF here";
  const std::string truncated = folder.path() + "/truncated.so";
  {
    // The first half still starts with a valid ELF header, but offsets in it can now point past
    // the end of the file.
    const std::string whole = test_support::read_file(built_library());
    std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
  }
  const std::pair<const char*, std::string> files[] = {
      {"a library built elsewhere", platform::module_path_of(reinterpret_cast<const void*>(&::printf))},
      {"a text file", text_file},
      {"an ELF file cut in half", truncated},
      {"a missing file", folder.path() + "/missing.so"},
      {"a bare name found nowhere", "libno-such-module-anywhere.so"},
      {"a folder", folder.path()},
      {"an empty name", ""},
  };
  for (const auto& [what, path] : files) {
    SCOPED_TRACE(what);
    // Construction must succeed for all of these inputs; the failure shows up just in the texts
    // the queries return.
    orvia::file_version_info info(platform::utf8_to_wide(path));
    EXPECT_EQ(info.file_version(), kNoVersion);
    EXPECT_EQ(info.product_name(), kNoProduct);
  }
}

TEST(file_version_info, each_query_reads_the_file_anew) {
  test_support::temp_folder folder;
  const std::string path = copy_of(built_library(), folder.path() + "/libswap.so");
  orvia::file_version_info info(platform::utf8_to_wide(path));
  // The same object is asked before and after the file changes, so an answer kept from the first
  // query would fail the second check.
  EXPECT_EQ(info.file_version(), kBuiltVersion);
  std::ofstream(path, std::ios::trunc) << "replaced";
  EXPECT_EQ(info.file_version(), kNoVersion);
}

// Overwrites four bytes at every fourth offset of the ELF header and of the
// section header table with values that break offsets, sizes and counts; the
// reader must answer nothing or a block, and never read outside the file.
TEST(version_block, damaged_headers_never_make_the_reader_overrun) {
  test_support::temp_folder folder;
  const std::string path = copy_of(built_library(), folder.path() + "/libdamaged.so");
  const std::string original = test_support::read_file(path);
  // The copy into the header struct below reads sizeof(Elf64_Ehdr) bytes, so the file must be
  // longer than that.
  ASSERT_GT(original.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, original.data(), sizeof header);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  // Both factors are 16-bit fields that would be multiplied as int, and 65535 * 65535 does not
  // fit; widening one first keeps the product exact.
  const std::uint64_t table_end = header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize;
  ASSERT_LE(table_end, original.size());

  std::vector<std::uint64_t> offsets;
  // Starting after the identification bytes leaves the file recognizable as 64-bit ELF, so the
  // reader goes on to the damaged fields instead of giving up at once.
  for (std::uint64_t at = EI_NIDENT; at < sizeof header; at += 4) offsets.push_back(at);
  for (std::uint64_t at = header.e_shoff; at < table_end; at += 4) offsets.push_back(at);
  const std::uint32_t values[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 0xFF00u};
  // Writing in place through one descriptor keeps the file's length, while read_version_block
  // opens the same path by itself and sees the change.
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  int answered = 0;
  for (const std::uint64_t at : offsets) {
    for (const std::uint32_t value : values) {
      ASSERT_EQ(::pwrite(fd, &value, 4, static_cast<off_t>(at)), 4);
      if (orvia::read_version_block(path)) ++answered;
      // The original bytes go back before the next value, so there is one damaged spot at a time
      // and the file is whole after the loop.
      ASSERT_EQ(::pwrite(fd, original.data() + at, 4, static_cast<off_t>(at)), 4);
    }
  }
  ::close(fd);
  EXPECT_GT(answered, 0) << "bytes the reader does not use leave the block readable";
  // There are four reads per offset, so this limit is reached only if no damage at all made the
  // reader refuse.
  EXPECT_LT(answered, static_cast<int>(offsets.size() * 4)) << "some damage must be noticed";
  EXPECT_TRUE(orvia::read_version_block(path)) << "the file is whole again";
}

TEST(version_block, parse_takes_key_value_pairs_up_to_the_empty_key) {
  using block = std::map<std::string, std::string>;
  // The zero byte that ends the magic is part of the format and has to be added by hand.
  const std::string magic = std::string(orvia::kVersionBlockMagic) + '\0';
  struct parse_case {
    const char* what;
    std::string bytes;
    std::optional<block> parsed;
  };
  // Explicit lengths keep the embedded zeros. In the first row \000 is written in full so that the
  // digit 1 after it isn't taken into the escape; the 35 bytes are 12 + 8 + 12 + 2 for the texts
  // and 1 for the empty key. A magic followed by an empty key is a valid block without entries,
  // whereas a missing end gives no block at all.
  const parse_case cases[] = {
      {"two texts", magic + std::string("FileVersion\0001.2.3.4\0ProductName\0V\0\0", 35),
       block{{"FileVersion", "1.2.3.4"}, {"ProductName", "V"}}},
      {"padding after the end", magic + std::string("K\0v\0\0\0\0\0", 8), block{{"K", "v"}}},
      {"an empty value", magic + std::string("K\0\0\0", 4), block{{"K", ""}}},
      {"no texts", magic + std::string(1, '\0'), block{}},
      {"cut short", magic + std::string("K\0v", 3), std::nullopt},
      {"no end at all", magic, std::nullopt},
      {"another magic", std::string("velmora-version/2\0K\0v\0\0", 24), std::nullopt},
      {"nothing", std::string(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(orvia::parse_version_block(c.bytes), c.parsed);
  }
}

}  // namespace

namespace {

// The string order offered downgrades and hid updates: "1.0.10" sorted
// before "1.0.9". Versions now compare part by part.
TEST(version_utls, version_parts_compare_as_numbers_and_other_text_in_text_order) {
  // Missing and empty parts count as zero, so "1..2" equals "1.0.2", and here empty text equals
  // "0", unlike in version_less. The 20-digit parts exceed 64 bits and must still be ordered by
  // value. A part with a letter is compared as text: "10b" comes before "9b" because '1' sorts
  // before '9'.
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int order;  // sign of compare_version_parts(a, b)
  } cases[] = {
      {L"1.0.10", L"1.0.9", 1},
      {L"1.9", L"1.10", -1},
      {L"1.0", L"1.0", 0},
      {L"1.0", L"1.0.0", 0},
      {L"1.0", L"1.0.1", -1},
      {L"1..2", L"1.0.2", 0},
      {L"007", L"7", 0},
      {L"99999999999999999999", L"99999999999999999998", 1},
      {L"1.0.beta", L"1.0.alpha", 1},
      {L"1.0b", L"1.0a", 1},
      {L"1.10b", L"1.9b", -1},  // not numbers: text order
      {L"", L"0", 0},
      {L"2", L"10", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.a)) + " vs " + testing::PrintToString(std::wstring(c.b)));
    const int forward = orvia::compare_version_parts(c.a, c.b);
    const int backward = orvia::compare_version_parts(c.b, c.a);
    // Just the sign is promised, so any positive result is reduced to 1 and any negative one to
    // -1.
    EXPECT_EQ((forward > 0) - (forward < 0), c.order);
    // Swapping the arguments must reverse the sign, otherwise sorting with this comparison would
    // depend on argument order.
    EXPECT_EQ((backward > 0) - (backward < 0), -c.order);
  }
}

}  // namespace
