// The COM layer's own pieces: GUID texts, BSTRs, status codes, and the
// failures of creating an object through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/com/bstr.h"
#include "platform/com/com_library.h"
#include "platform/com/guid.h"
#include "platform/com/inproc_server.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

// The first two bytes of the array form the text's fourth group, A50E, and the other six the last
// group. kServerKey spells the same id, so the two must change together.
constexpr GUID kSample = {0xA79ADDD7, 0x57D6, 0x4D03, {0xA5, 0x0E, 0xE4, 0x81, 0xAA, 0xDD, 0x6C, 0x2E}};

TEST(guid_text, reads_either_case_and_writes_capitals) {
  for (const wchar_t* text : {L"{A79ADDD7-57D6-4D03-A50E-E481AADD6C2E}", L"{a79addd7-57d6-4d03-a50e-e481aadd6c2e}"}) {
    const auto id = platform::guid_from_string(text);
    ASSERT_TRUE(id.has_value()) << text;
    EXPECT_EQ(*id, kSample);
  }
  EXPECT_EQ(platform::guid_to_string(kSample), L"{A79ADDD7-57D6-4D03-A50E-E481AADD6C2E}");
  EXPECT_EQ(platform::guid_to_string(IID_IUnknown), L"{00000000-0000-0000-C000-000000000046}");
}

TEST(guid_text, refuses_every_other_form) {
  // The rows with a moved or missing dash, a wrong digit or a blank keep the full 38 characters,
  // so a check of the length alone would let them through.
  for (const wchar_t* text : {
           L"",
           L"A79ADDD7-57D6-4D03-A50E-E481AADD6C2E",     // no braces
           L"{A79ADDD7-57D6-4D03-A50E-E481AADD6C2E",    // no closing brace
           L"{A79ADDD7-57D6-4D03-A50E-E481AADD6C2E}x",  // text after it
           L"{A79ADDD757D6-4D03-A50E-E481AADD6C2E0}",   // a dash moved
           L"{A79ADDD7-57D6-4D03-A50EE481AADD6C2E0}",   // the last dash missing
           L"{G79ADDD7-57D6-4D03-A50E-E481AADD6C2E}",   // no hex digit
           L"{A79ADDD7-57D6-4D03-A50E-E481AADD6C2 }",   // blank
           L"{ A79ADDD7-57D6-4D03-A50E-E481AADD6C2E}",  // too long
       }) {
    EXPECT_FALSE(platform::guid_from_string(text).has_value()) << text;
  }
}

TEST(guid, equality_looks_at_all_sixteen_bytes) {
  GUID other = kSample;
  EXPECT_EQ(other, kSample);
  // Turns the last byte from 0x2E into 0x2F, a difference that a comparison stopping short would
  // miss.
  other.Data4[7] ^= 1;
  EXPECT_NE(other, kSample);
  EXPECT_NE(IID_IUnknown, IID_IClassFactory);
}

TEST(bstr, keeps_its_byte_count_before_the_text_and_a_zero_after_it) {
  BSTR text = SysAllocString(u"\u4e2dab");
  ASSERT_NE(text, nullptr);
  std::uint32_t bytes = 0;
  // The count sits in the four bytes before the pointer and is in bytes: three UTF-16 units make
  // 6, the closing zero left out.
  std::memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(text[0], u'\u4e2d');
  EXPECT_EQ(text[3], u'\0');
  SysFreeString(text);
}

TEST(bstr, null_counts_as_the_empty_text) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(platform::bstr_to_wide(nullptr), L"");
  SysFreeString(nullptr);
}

TEST(bstr, counted_texts_hold_zeros_and_characters_beyond_the_basic_plane) {
  // With no source text the length alone sizes the string; index 3 is the terminator after the
  // three counted units.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(zeros[0], 0);
  EXPECT_EQ(zeros[3], 0);
  SysFreeString(zeros);

  // The explicit length 3 keeps the embedded zero, where the plain constructor would stop after
  // "a". In UTF-16 the whole is 3 + 2 + 1 = 6 units.
  const std::wstring wide = std::wstring(L"a\0b", 3) + L"\U0001F600\u4e2d";
  BSTR text = platform::wide_to_bstr(wide);
  EXPECT_EQ(SysStringLen(text), 6u);  // the emoji takes two units
  EXPECT_EQ(platform::bstr_to_wide(text), wide);
  SysFreeString(text);
  // The source holds just one character and its zero, so the refusal has to come before anything
  // is copied.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFFu), nullptr);  // beyond what the count holds
}

TEST(hresult, codes_and_tests_are_coms) {
  // A nonzero Win32 code goes into the low 16 bits under 0x80070000: 122 is 0x7A, which gives
  // 0x8007007A.
  EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)), 0x8007007Au);
  EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)), 0x8007007Eu);
  // Zero passes through unchanged; with the failure bits added, success would read as an error.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  // S_FALSE is 1, so success can't be tested by comparing with zero; the sign decides.
  const struct {
    HRESULT status;
    bool succeeded;
  } cases[] = {{S_OK, true}, {S_FALSE, true}, {E_FAIL, false}, {E_POINTER, false}, {E_NOTIMPL, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(SUCCEEDED(c.status), c.succeeded);
    EXPECT_EQ(FAILED(c.status), !c.succeeded);
  }
}

constexpr const wchar_t* kServerKey = L"CLSID\\{A79ADDD7-57D6-4D03-A50E-E481AADD6C2E}\\InprocServer32";

// The steps build on each other through the registry: no entry, an entry naming a missing file,
// the same entry naming a loadable library, then a registry file that can't be read.
TEST(co_create_instance, answers_each_failure_with_its_status) {
  // Starts as a non-null junk pointer, so finding null later proves that the failed call cleared
  // it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(platform::co_create_instance(kSample, nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(platform::co_create_instance(kSample, nullptr, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);

  platform::registry::set_string(platform::reg_root::classes_root, kServerKey, L"",
                                 platform::utf8_to_wide(test_support::binary_folder() + "/no_such_server.so"));
  EXPECT_EQ(platform::co_create_instance(kSample, nullptr, IID_IUnknown, &out),
            HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

  // A real library that is no COM server: the test cube.
  platform::registry::set_string(platform::reg_root::classes_root, kServerKey, L"",
                                 platform::utf8_to_wide(test_support::binary_folder() + "/libtest_cube.so"));
  EXPECT_EQ(platform::co_create_instance(kSample, nullptr, IID_IUnknown, &out), CO_E_ERRORINDLL);
  EXPECT_EQ(out, nullptr);

  // Written straight to the file, past the registry functions. The server's entry is still there,
  // yet the status changes from CO_E_ERRORINDLL to REGDB_E_READREGDB. This goes last because the
  // bad line stays in the file.
  std::ofstream(platform::registry::file_path(), std::ios::app) << "[HKEY_NOWHERE]\n";
  EXPECT_EQ(platform::co_create_instance(kSample, nullptr, IID_IUnknown, &out), REGDB_E_READREGDB);
  platform::co_free_unused_libraries();  // a server without DllCanUnloadNow stays; nothing breaks
}

// At this level a missing file and a library without a class factory both answer CO_E_ERRORINDLL;
// loaded() and error() tell them apart, while co_create_instance reports the missing file as
// ERROR_MOD_NOT_FOUND.
TEST(inproc_server, reports_what_the_loader_says) {
  // A failed load doesn't throw: the object stays usable, keeps the loader's message and answers
  // later calls with a status.
  platform::inproc_server missing(test_support::binary_folder() + "/no_such_server.so");
  EXPECT_FALSE(missing.loaded());
  EXPECT_NE(missing.error().find("no_such_server.so"), std::string::npos) << missing.error();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(missing.get_class_object(kSample, IID_IClassFactory, &out), CO_E_ERRORINDLL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(missing.can_unload_now(), S_FALSE);

  platform::inproc_server plain(test_support::binary_folder() + "/libtest_cube.so");
  ASSERT_TRUE(plain.loaded()) << plain.error();
  EXPECT_EQ(plain.can_unload_now(), S_FALSE);  // no DllCanUnloadNow: never unloaded
  EXPECT_EQ(plain.get_class_object(kSample, IID_IClassFactory, &out), CO_E_ERRORINDLL);
}

}  // namespace
