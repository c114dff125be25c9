// Reading, writing and loading configuration files.
#include "common/conf_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/conf_loader.h"
#include "common/orvia_err.h"
#include "common/user_profile.h"
#include "platform/text.h"
#include "tests/support/child_process.h"
#include "tests/support/own_log.h"

namespace {

namespace fs = std::filesystem;

// The tests build paths as UTF-8 strings for std::ofstream and std::filesystem, while the
// functions under test take wide paths, so both sides reach the same file through this conversion.
std::wstring wide(const std::string& text) { return platform::utf8_to_wide(text); }

// The braces give the secret flag first and the shared flag second. Both files are written through
// the same call, so the difference in mode comes from the first flag alone.
TEST(save_conf_text, secret_file_is_private_and_plain_file_is_not_writable_by_others) {
  test_support::temp_folder folder;
  const std::string secret = folder.path() + "/auto_login.json";
  const std::string plain = folder.path() + "/main.json";
  ASSERT_TRUE(orvia::save_conf_text(wide(secret), "{ }", {true, false}, nullptr));
  ASSERT_TRUE(orvia::save_conf_text(wide(plain), "{ }", {false, false}, nullptr));
  // The secret file must have exactly owner read and write. For the plain file the mask 0022 tests
  // the write bits of group and others and leaves the read bits open: 0644 passes, while 0664
  // fails because 0664 & 0022 is 0020.
  EXPECT_EQ(test_support::file_mode(secret), 0600u);
  EXPECT_EQ(test_support::file_mode(plain) & 0022u, 0u);
  EXPECT_EQ(test_support::read_file(secret), "{ }");
}

TEST(save_conf_text, designed_backslash_paths_reach_the_file) {
  test_support::temp_folder folder;
  // The folder part keeps its forward slashes and just the last separator is a backslash. Reading
  // back through "/conf.json" proves that it was taken as a separator, since on POSIX a backslash
  // is a legal character of a file name.
  ASSERT_TRUE(orvia::save_conf_text(wide(folder.path()) + L"\\conf.json", "{ }", {}, nullptr));
  EXPECT_EQ(test_support::read_file(folder.path() + "/conf.json"), "{ }");
}

TEST(save_conf_text, write_that_cannot_open_its_file_is_logged_not_lost_silently) {
  test_support::temp_folder folder;
  log_test::own_log log;
  log.logger.flush_cached();
  // The parent folder does not exist, so the open fails. The last check of this test also rules
  // out that saving creates the folder on the way.
  const std::string path = folder.path() + "/missing_folder/main.json";
  EXPECT_FALSE(orvia::save_conf_text(wide(path), "{ }", {}, &log.holder));
  // This must be an ASSERT, because front() on an empty list is undefined. The exact count also
  // fails if one failure is logged twice.
  ASSERT_EQ(log.lines->size(), 1u);
  const std::string& line = log.lines->front();
  EXPECT_NE(line.find("[err: orvia::save_conf_text] : cannot write the configuration file"), std::string::npos) << line;
  EXPECT_NE(line.find(path), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(path));
}

TEST(save_conf_text, shared_file_waits_for_its_cross_process_lock) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/current_user.json";
  std::ofstream(path) << "old";
  std::atomic<bool> written{false};
  // Declared outside the block so that the join can come after the lock is released. Joining
  // inside it would wait for a writer that is itself waiting for the lock.
  std::thread writer;
  {
    // Spelled another way, the path is the same file and the same lock.
    orvia::conf_file_lock held(wide(folder.path()) + L"\\\\current_user.json");
    // The lambda refers to path and written, which outlive the thread because it is joined before
    // the test returns. The second true marks the file as shared, which is what makes this save
    // wait.
    writer = std::thread([&] { written = orvia::save_conf_text(wide(path), "new", {true, true}, nullptr); });
    // The pause gives the writer time to reach the lock. If the thread starts late, the two checks
    // below still pass, so a slow machine weakens the test but does not make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(written.load());
    EXPECT_EQ(test_support::read_file(path), "old");
  }
  writer.join();
  EXPECT_TRUE(written.load());
  EXPECT_EQ(test_support::read_file(path), "new");
}

TEST(open_conf_ostream, file_is_written_whole_when_the_last_pointer_goes) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/my_cubes.json";
  std::ofstream(path) << "old";
  auto stream = orvia::open_conf_ostream(wide(path), {false, true}, nullptr);
  // The copy shares the same stream, so two owners must let go before the text is committed.
  auto second = stream;
  *stream << " {  } ";
  stream.reset();
  // One owner is left, so the old content must still be on disk: opening the stream may not
  // truncate the file, and text put into it may not show up early.
  EXPECT_EQ(test_support::read_file(path), "old");
  second.reset();
  // The comparison includes the outer spaces, so the text must arrive without trimming.
  EXPECT_EQ(test_support::read_file(path), " {  } ");
}

TEST(read_conf_text, missing_file_and_folder_do_not_open) {
  test_support::temp_folder folder;
  // A marker value: after both failed reads it must still be there, so a caller can keep a default
  // in the string and ignore the result.
  std::string text = "untouched";
  EXPECT_FALSE(orvia::read_conf_text(wide(folder.path() + "/none.json"), text));
  // A folder needs its own case, because on POSIX opening one for reading can succeed and the
  // error comes at the first read.
  EXPECT_FALSE(orvia::read_conf_text(wide(folder.path()), text));
  EXPECT_EQ(text, "untouched");
  // Long enough that a reader stopping after one 4096-byte block would return too little. The
  // equality check also shows that a successful read replaces the marker instead of appending to
  // it.
  std::string big(5000, 'x');
  std::ofstream(folder.path() + "/big") << big;
  EXPECT_TRUE(orvia::read_conf_text(wide(folder.path() + "/big"), text));
  EXPECT_EQ(text, big);
}

struct load_case {
  const char* name;
  const char* content;  // null: no file
  bool opened;
  const wchar_t* error_prefix;  // null: no error
  // Shows how far the reader came before it threw. In "wrong_type" the id 42 is assigned before
  // username fails, so 42 stays beside the old name; in "bad_number" the id itself fails, so 7
  // stays.
  int id_after;
  const wchar_t* username_after;
};

// The record starts as id 7, user "before"; the reader takes id, username,
// email, create and password in that order.
const load_case kLoadCases[] = {
    {"missing", nullptr, false, nullptr, 7, L"before"},
    {"good", R"({ "id" : 42, "username" : "u42" })", true, nullptr, 42, L"u42"},
    {"empty", "", true, L"load conf failed! content : ", 7, L"before"},
    {"not_json", "{ \"id\" : ", true, L"load conf failed! content : ", 7, L"before"},
    {"wrong_type", R"({ "id" : 42, "username" : 5 })", true, L"解析json内容失败! ", 42, L"before"},
    {"bad_number", R"({ "id" : "12x", "username" : "u" })", true, L"解析json内容失败! ", 7, L"before"},
};

TEST(load_conf_file, table_of_damaged_files) {
  for (const load_case& c : kLoadCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so that "missing" cannot find a file written for another row.
    test_support::temp_folder folder;
    const std::string path = folder.path() + "/current_user.json";
    if (c.content) std::ofstream(path) << c.content;
    orvia::user_profile profile;
    profile.id = 7;
    profile.username = L"before";
    bool opened = false;
    std::wstring error;
    try {
      opened = orvia::load_conf_file(wide(path), profile, orvia::read_user_profile);
    } catch (const orvia::conf_err& e) {
      // When the loader throws, its result is not assigned. A conf_err means that the file was
      // opened and its content refused, so the flag is set here by hand.
      opened = true;
      error = e.msg();
    }
    EXPECT_EQ(opened, c.opened);
    if (c.error_prefix) {
      // Starting rfind at position 0 lets it match just at the front, which makes this a "starts
      // with" test.
      EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << platform::wide_to_utf8(error);
      // The text names the file, so the log tells which one is damaged.
      EXPECT_NE(error.find(wide(path)), std::wstring::npos) << platform::wide_to_utf8(error);
    } else {
      EXPECT_TRUE(error.empty()) << platform::wide_to_utf8(error);
    }
    EXPECT_EQ(profile.id, c.id_after);
    EXPECT_EQ(profile.username, c.username_after);
  }
}

TEST(load_conf, damaged_profile_error_text_carries_the_file_name_not_the_password) {
  const std::string text = R"({ "id" : 7, "password" : "c2VjcmV0Q2lwaGVy" )";  // no closing brace
  orvia::user_profile profile;
  try {
    orvia::load_conf(text, L"/conf/current_user.json", profile, orvia::read_user_profile);
    // Without this line a loader that accepts the broken text would pass, as the checks stand in
    // the catch block.
    FAIL() << "no error";
  } catch (const orvia::conf_err& e) {
    const std::wstring message = e.msg();
    EXPECT_EQ(message, L"load conf failed! content : /conf/current_user.json");
    // The equality above already implies this, but the separate check keeps the rule visible if
    // the wording of the message is changed.
    EXPECT_EQ(message.find(L"c2VjcmV0Q2lwaGVy"), std::wstring::npos);
  }
}

TEST(load_conf, stream_is_read_to_its_end) {
  // The name alone is 3000 characters, so a loader that took just the first part of the stream
  // would get text without its closing brace and throw.
  std::string text = R"({ "id" : 9, "username" : ")" + std::string(3000, 'n') + R"(" })";
  std::istringstream in(text);
  orvia::user_profile profile;
  orvia::load_conf(in, L"stream", profile, orvia::read_user_profile);
  EXPECT_EQ(profile.id, 9);
  EXPECT_EQ(profile.username.size(), 3000u);
}

}  // namespace

namespace {

TEST(conf_write_mode_for, password_files_are_secret_and_files_of_several_writers_shared) {
  const struct {
    const wchar_t* name;
    bool secret;
    bool shared;
  } cases[] = {
      {L"current_user.json", true, true},  {L"auto_login.json", true, false},    {L"login_setting.json", true, false},
      {L"user_profile.json", true, false}, {L"my_cubes.json", false, true},      {L"main.json", false, false},
      {L"system_conf.json", false, false}, {L"Current_user.json", false, false},
  };
  for (const auto& c : cases) {
    // The name is compared with case: "Current_user.json" gets neither flag, although
    // "current_user.json" gets both.
    const orvia::conf_write_mode mode = orvia::conf_write_mode_for(c.name);
    EXPECT_EQ(mode.secret, c.secret) << platform::wide_to_utf8(c.name);
    EXPECT_EQ(mode.shared, c.shared) << platform::wide_to_utf8(c.name);
  }
}

}  // namespace
