// The password cipher against an independent computation: OpenSSL's RC4
// (legacy provider) and base64, run as child processes.
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>

#include "bus/encypt_utls.h"
#include "bus/encypt_win.h"
#include "common/orvia_err.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

const std::string kOpenssl = "/usr/bin/openssl";

std::string write_temp(const test_support::temp_folder& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder.path() + "/" + name;
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the returned path reaches a child process.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The stored text OpenSSL makes of `password` under `passphrase`: the MD5 of
// the passphrase as the RC4 key, the UTF-16LE bytes enciphered, written as
// base64 in lines of 64 (OpenSSL ends lines with "\n" where the crypto
// library writes "\r\n", and the stored text drops the last line end).
std::wstring openssl_stored_bytes(const std::string& bytes, const std::string& passphrase) {
  test_support::temp_folder folder;
  const auto digest = test_support::run_child(kOpenssl, {"dgst", "-md5", "-r", write_temp(folder, "pass", passphrase)});
  EXPECT_EQ(digest.exit_code, 0) << digest.err;
  // With -r the digest comes first on the line, before the file name; its 16 bytes are 32 hex
  // digits, the form -K takes.
  const std::string key = digest.out.substr(0, 32);
  const std::string plain = write_temp(folder, "plain", bytes);
  // RC4 is in the legacy provider. Naming a provider stops OpenSSL from loading the default one by
  // itself, so both are named.
  const auto enc = test_support::run_child(
      kOpenssl, {"enc", "-rc4", "-K", key, "-nosalt", "-provider", "legacy", "-provider", "default", "-a", "-in", plain});
  EXPECT_EQ(enc.exit_code, 0) << enc.err;
  std::string text;
  for (char c : enc.out) {
    if (c == '\n') text += "\r\n";
    else text.push_back(c);
  }
  // Drops the last line end. For "a" the two bytes give four base64 characters and "\r\n", six in
  // all, cut back to four; the size check keeps empty output from wrapping below zero.
  if (text.size() >= 2) text.resize(text.size() - 2);
  return platform::utf8_to_wide(text);
}

// The cipher works on UTF-16LE bytes, so a character above U+FFFF, such as U+1F511 in kPasswords,
// counts as two units and four bytes.
std::wstring openssl_stored_text(const std::wstring& password, const std::string& passphrase) {
  return openssl_stored_bytes(platform::utf16_to_le_bytes(platform::wide_to_utf16(password)), passphrase);
}

const std::wstring kPasswords[] = {
    L"a",
    L"ab",
    L"abc",
    L"secret-1234",
    L"abcdefghijklmnopqrstuvwxy",  // 25 units: 50 bytes, 68 base64 characters
    L"\u5bc6\u7801\u6d4b\u8bd5",
    L"\U0001F511 key",
    L"a much longer password that runs over two lines of base64 text",
};

TEST(encypt_win, encodes_as_rc4_under_the_md5_of_the_passphrase) {
  for (const auto& password : kPasswords) {
    SCOPED_TRACE(platform::wide_to_utf8(password));
    orvia::encypt_win cipher;
    EXPECT_EQ(cipher.encode(password), openssl_stored_text(password, "qimbertolvasendr"));
  }
}

TEST(encypt_win, decoding_gives_each_password_back) {
  for (const auto& password : kPasswords) {
    SCOPED_TRACE(platform::wide_to_utf8(password));
    orvia::encypt_utls cipher;
    // The input comes from OpenSSL and not from encode(), so equal mistakes in both directions
    // cannot cancel out.
    EXPECT_EQ(cipher.decode(openssl_stored_text(password, "qimbertolvasendr")), password);
  }
}

TEST(encypt_win, text_length_and_padding_follow_the_byte_count) {
  struct row {
    std::wstring password;
    std::size_t length;
    std::wstring ending;
  };
  // A character here is two bytes, and each three bytes begun make four base64 characters: "a" is
  // 2 bytes, 4 characters with one "="; "ab" is 4 bytes, 8 with two; "abc" is 6 bytes, 8 with
  // none.
  const row rows[] = {
      {L"a", 4, L"="},
      {L"ab", 8, L"=="},
      {L"abc", 8, L""},
      {L"", 0, L""},
  };
  for (const auto& r : rows) {
    const std::wstring text = orvia::encypt_utls().encode(r.password);
    EXPECT_EQ(text.size(), r.length) << platform::wide_to_utf8(r.password);
    if (!r.ending.empty()) {
      EXPECT_EQ(text.substr(text.size() - r.ending.size()), r.ending);
    } else {
      EXPECT_EQ(text.find(L'='), std::wstring::npos);
    }
  }
}

TEST(encypt_win, password_of_25_characters_breaks_its_line_after_64) {
  const std::wstring password = L"abcdefghijklmnopqrstuvwxy";
  const std::wstring text = orvia::encypt_utls().encode(password);
  // 50 bytes make 17 groups of four, 68 characters, and the break after the 64th adds two: 70.
  // ASSERT stops the test on another length, since substr(68) throws on a text shorter than that.
  ASSERT_EQ(text.size(), 70u);
  EXPECT_EQ(text.substr(64, 2), L"\r\n");
  EXPECT_NE(text.substr(68), L"\r\n");
  EXPECT_EQ(text.find(L"\r\n", 66), std::wstring::npos);
  EXPECT_EQ(orvia::encypt_utls().decode(text), password);
}

TEST(encypt_win, bad_base64_decodes_to_the_empty_text) {
  // In turn: nothing at all, a character outside the alphabet, a length that is not a multiple of
  // four, characters beyond ASCII, and padding in the middle.
  for (const wchar_t* text : {L"", L"abc!", L"AB", L"\u4e2d\u6587==", L"YQ==YQ=="}) {
    EXPECT_EQ(orvia::encypt_utls().decode(text), L"") << platform::wide_to_utf8(text);
  }
}

TEST(encypt_win, another_passphrase_gives_another_text) {
  const std::wstring password = L"secret-1234";
  const std::wstring designed = orvia::encypt_utls().encode(password);
  ::setenv("VELMORA_SETTING_ENCYPT_PASSPHRASE", "anotherpassphras", 1);
  // A fresh object is made for each encode(), so the new setting counts whether it is read on
  // construction or on the call.
  const std::wstring other = orvia::encypt_utls().encode(password);
  ::unsetenv("VELMORA_SETTING_ENCYPT_PASSPHRASE");
  EXPECT_NE(other, designed);
  EXPECT_EQ(other, openssl_stored_text(password, "anotherpassphras"));
  // Read with the wrong passphrase, a text gives other characters, no error.
  orvia::encypt_win cipher;
  EXPECT_NE(cipher.decode(designed, "anotherpassphras"), password);
  EXPECT_EQ(cipher.decode(other, "anotherpassphras"), password);
}

TEST(encypt_win, encoding_twice_gives_the_same_text) {
  orvia::encypt_win cipher;
  // RC4's key state moves on with each byte enciphered, so the second call matches only if it
  // starts from a fresh state.
  EXPECT_EQ(cipher.encode(L"same"), cipher.encode(L"same"));
}

TEST(encypt_win, decoding_stops_at_a_zero_unit_and_drops_an_odd_byte) {
  orvia::encypt_win cipher;
  // The explicit length 5 keeps the zero and "cd" in the password; built from the pointer alone it
  // would end at "ab" and prove nothing.
  EXPECT_EQ(cipher.decode(cipher.encode(std::wstring(L"ab\0cd", 5))), L"ab");
  // Three bytes: one whole unit ("x") and an odd byte.
  using namespace std::string_literals;
  EXPECT_EQ(cipher.decode(openssl_stored_bytes("x\0y"s, "qimbertolvasendr")), L"x");
}

}  // namespace

namespace {

TEST(encypt_win, null_passphrase_raises_sys_err_and_leaves_the_cipher_usable) {
  const struct {
    const char* name;
    std::function<void(orvia::encypt_win&)> call;
  } cases[] = {
      {"build_cypt_key", [](orvia::encypt_win& c) { c.build_cypt_key(nullptr); }},
      {"encode", [](orvia::encypt_win& c) { c.encode(L"secret", nullptr); }},
      {"decode", [](orvia::encypt_win& c) { c.decode(L"YQBiAA==", nullptr); }},
      {"encode of the empty password", [](orvia::encypt_win& c) { c.encode(L"", nullptr); }},
  };
  // The last case has nothing to encipher, yet it must raise too: an empty password is no way
  // round the passphrase check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvia::encypt_win cipher;
    try {
      c.call(cipher);
      ADD_FAILURE() << "nothing raised";
    } catch (const orvia::sys_err& e) {
      EXPECT_STREQ(e.msg(), L"build_cypt_key");
      ASSERT_NE(boost::get_error_info<orvia::tag_express>(e), nullptr);
      EXPECT_STREQ(*boost::get_error_info<orvia::tag_express>(e),
                   "CryptHashData( _crypt_hash, (BYTE *)passwd, strlen(passwd) , 0)");
      EXPECT_EQ(*boost::get_error_info<orvia::tag_function>(e), "encypt_win::build_cypt_key");
      EXPECT_EQ(*boost::get_error_info<orvia::tag_errno>(e), static_cast<unsigned long>(EINVAL));
      EXPECT_GT(*boost::get_error_info<orvia::tag_line>(e), 0);
    }
    // The object stays usable.
    EXPECT_EQ(cipher.decode(cipher.encode(L"again", "qimbertolvasendr"), "qimbertolvasendr"), L"again");
  }
}

}  // namespace
