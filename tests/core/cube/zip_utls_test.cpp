// The 7zr wrapper, the archive listing check and the publisher signature
// check on their own.
#include "core/cube/zip_utls.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <filesystem>

#include "common/orvia_err.h"
#include "core/cube/archive_listing.h"
#include "core/cube/cube_signature.h"
#include "platform/context/context.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/core/cube/cube_package_kit.h"
#include "tests/support/child_process.h"
#include "tests/support/own_log.h"

namespace {

namespace fs = std::filesystem;
using platform::utf8_to_wide;

// The round trip runs the real 7zr: two small files, one of them in a subfolder, are packed and
// unpacked elsewhere, so a wrapper that loses the folder structure fails on sub/b.txt.
TEST(zip_utls, finds_7zr_on_path_and_round_trips_a_folder_logging_on_the_thread_log) {
  test_support::temp_folder work;
  log_test::own_log log;
  log.logger.flush_cached();
  // The slot is given the address of a local, so it has to be cleared again before log goes out of
  // scope at the end of the test.
  orvia::thread_context::set(L"xlog", &log.holder);
  install_test::write_bytes(work.path() + "/in/a.txt", "alpha");
  install_test::write_bytes(work.path() + "/in/sub/b.txt", "beta");
  zip_utls zip;
  EXPECT_EQ(zip.command(), platform::find_program("7zr"));

  // The mixed separators are deliberate. The archive is passed as "//p.7z" while the log line
  // expected below has "/p.7z", so the wrapper must tidy the path before it builds the command.
  EXPECT_TRUE(zip.zip_dir(utf8_to_wide(work.path() + "\\in"), utf8_to_wide(work.path() + "//p.7z")));
  EXPECT_TRUE(zip.unzip(utf8_to_wide(work.path() + "/p.7z"), utf8_to_wide(work.path() + "/out")));
  orvia::thread_context::clear();

  EXPECT_EQ(install_test::read_bytes(work.path() + "/out/a.txt"), "alpha");
  EXPECT_EQ(install_test::read_bytes(work.path() + "/out/sub/b.txt"), "beta");
  bool zip_line = false;
  bool unzip_line = false;
  for (const std::string& line : *log.lines) {
    zip_line |= line.find("[dbg: zip_utls::zip_dir] : zip_dir cmd:" + zip.command() + " a " + work.path() + "/p.7z") !=
                std::string::npos;
    // Both commands are logged with the text "zip_dir cmd:", so the function name in the prefix is
    // what tells an unpack line from a pack line.
    unzip_line |= line.find("[dbg: zip_utls::unzip] : zip_dir cmd:" + zip.command() + " x " + work.path() +
                            "/p.7z -o" + work.path() + "/out -y") != std::string::npos;
  }
  EXPECT_TRUE(zip_line);
  EXPECT_TRUE(unzip_line);
}

// A folder without 7zr is accepted by the constructor, which just forms the command from it. The
// failure surfaces when unzip tries to start the program.
TEST(zip_utls, missing_7zr_raises_with_the_start_failure_instead_of_returning_true) {
  test_support::temp_folder work;
  install_test::write_bytes(work.path() + "/in/a.txt", "alpha");
  install_test::pack(work.path() + "/in", work.path() + "/p.7z");
  zip_utls zip(utf8_to_wide(work.path() + "/no-such-folder"));
  EXPECT_EQ(zip.command(), work.path() + "/no-such-folder/7zr");
  try {
    zip.unzip(utf8_to_wide(work.path() + "/p.7z"), utf8_to_wide(work.path() + "/out"));
    // Reached when unzip returns normally; FAIL then ends the test, so a quiet true cannot pass
    // for success.
    FAIL() << "unpacked";
  } catch (const orvia::brenmar_err& e) {
    EXPECT_NE(platform::wide_to_utf8(e.msg()).find("cannot start"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(work.path() + "/out"));
}

// Exit status 1 is 7-Zip's code for a warning, so unzip returns true and logs it. Status 2 and the
// higher ones tried here must throw, with the number in the message.
TEST(zip_utls, exit_status_1_is_a_logged_warning_and_any_other_status_an_error_naming_it) {
  test_support::temp_folder work;
  log_test::own_log log;
  log.logger.flush_cached();
  orvia::thread_context::set(L"xlog", &log.holder);
  const struct {
    int status;
    bool succeeds;
    const char* text;  // in the warning line or the error message
  } cases[] = {{0, true, ""}, {1, true, "7zr warning (exit status 1)"}, {2, false, "exit status 2"},
               {7, false, "exit status 7"}, {255, false, "exit status 255"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Without this, the warning logged for status 1 would still be in the list when a later case
    // looks for one.
    log.lines->clear();
    // A stand-in for 7zr that only ends with the status.
    const std::string folder = work.path() + "/s" + std::to_string(c.status);
    // The script ignores its arguments, which is why p.7z need not exist in this test.
    install_test::write_bytes(folder + "/7zr", "#!/bin/sh\nexit " + std::to_string(c.status) + "\n");
    // A freshly written file has no execute permission, and without it the case would test a start
    // failure instead of the exit status.
    fs::permissions(folder + "/7zr", fs::perms::owner_all);
    zip_utls zip(utf8_to_wide(folder));
    // Stays empty when nothing is thrown, so error.empty() stands for success in the check below.
    std::string error;
    try {
      EXPECT_TRUE(zip.unzip(utf8_to_wide(work.path() + "/p.7z"), utf8_to_wide(work.path() + "/out")));
    } catch (const orvia::brenmar_err& e) {
      error = platform::wide_to_utf8(e.msg());
    }
    EXPECT_EQ(error.empty(), c.succeeds) << error;
    if (c.succeeds) {
      bool warned = false;
      for (const std::string& line : *log.lines) warned |= line.find("7zr warning") != std::string::npos;
      EXPECT_EQ(warned, c.status == 1);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
  orvia::thread_context::clear();
}

TEST(zip_utls, listing_check_refuses_absolute_dotdot_and_link_entries) {
  // Builds one entry in the "name = value" form of a 7-Zip technical listing, closed by a blank
  // line.
  const auto entry = [](const std::string& path, const std::string& attributes = "A -rw-r--r--") {
    return "Path = " + path + "\nSize = 3\nAttributes = " + attributes + "\nCRC = 1\n\n";
  };
  // An empty refused means the listing passes. "sub/a..b" passes because ".." counts just as a
  // whole path component, while "a\\..\\x" fails because a backslash separates components too.
  // "C:x" counts as absolute through its drive prefix. The link lines stand after the blank line
  // that closes entry(), yet they are charged to the path before them; an empty "Symbolic Link = "
  // is no link.
  const struct {
    std::string listing;
    std::string refused;
  } cases[] = {
      {"", ""},
      {entry("k.so") + entry("sub", "D drwxr-xr-x") + entry("sub/a..b"), ""},
      {entry("k.so") + entry("/etc/passwd"), "absolute path: /etc/passwd"},
      {entry("\\x"), "absolute path: \\x"},
      {entry("C:x"), "absolute path: C:x"},
      {entry("../x"), "'..' in path: ../x"},
      {entry("a/../../x"), "'..' in path: a/../../x"},
      {entry("a\\..\\x"), "'..' in path: a\\..\\x"},
      {entry(".."), "'..' in path: .."},
      {entry("lnk", "A lrwxrwxrwx"), "link: lnk"},
      {entry("h") + "Hard Link = k.so\n", "link: h"},
      {entry("s") + "Symbolic Link = /etc\n", "link: s"},
      {entry("ok") + "Symbolic Link = \n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    EXPECT_EQ(orvia::unsafe_archive_entry(c.listing), c.refused);
  }
}

TEST(cube_signature, only_signatures_of_trusted_keys_over_the_same_bytes_pass) {
  install_test::publisher trusted;
  install_test::publisher stranger;
  // Spaces, commas and line breaks all separate keys, and the empty pieces between them are
  // dropped, so this text yields two keys with the stranger's first.
  const std::vector<std::string> keys = orvia::parse_publisher_keys(" , " + stranger.public_base64() + "\n" +
                                                                    trusted.public_base64());
  ASSERT_EQ(keys.size(), 2u);
  const std::string message = "library bytes";
  EXPECT_TRUE(orvia::ed25519_signed_by_any(message, trusted.sign(message), keys));
  // From here one thing changes per check: the message, then the key list, then the signature's
  // length.
  EXPECT_FALSE(orvia::ed25519_signed_by_any(message + "!", trusted.sign(message), keys));
  EXPECT_FALSE(orvia::ed25519_signed_by_any(message, trusted.sign(message), {keys[0]}));
  EXPECT_FALSE(orvia::ed25519_signed_by_any(message, trusted.sign(message).substr(1), keys));

  std::vector<std::string> rejected;
  // Three pieces, none usable as a key. The last has lost four base64 characters, which stand for
  // three bytes, so it can still be read as base64 but is too short.
  EXPECT_TRUE(orvia::parse_publisher_keys("bm90IGEga2V5 !!!! " + trusted.public_base64().substr(4), &rejected).empty());
  EXPECT_EQ(rejected.size(), 3u);
}

TEST(cube_signature, no_configured_key_trusts_nothing) {
  test_support::temp_folder work;
  install_test::publisher signer;
  install_test::write_bytes(work.path() + "/k.so", "bytes");
  install_test::write_bytes(work.path() + "/k.so.sig", signer.sign("bytes"));
  ::unsetenv(platform::setting_variable("cube_publisher_keys").c_str());
  // The library and a matching signature are both in place, so the empty key list alone causes the
  // refusal.
  EXPECT_EQ(orvia::check_cube_signature(work.path() + "/k.so"), "no trusted publisher key is configured");
  // The next check passes without any restart, so the configured keys must be read at the time of
  // the check. An empty answer means the signature is accepted.
  signer.trust();
  EXPECT_EQ(orvia::check_cube_signature(work.path() + "/k.so"), "");
  fs::remove(work.path() + "/k.so.sig");
  EXPECT_EQ(orvia::check_cube_signature(work.path() + "/k.so"), "no signature file " + work.path() + "/k.so.sig");
}

}  // namespace
