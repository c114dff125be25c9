/*
 * Checks a store of texts by key that several processes share, kept as files in one folder. Tests
 * write and read through the singleton here and run context_peer as a child for the other side,
 * comparing its exit code and output. Others list the folder to check permissions and names: a
 * short key becomes the hex of its bytes plus .txt, a long one a sha256- name of fixed length.
 */
#include "platform/context/ipc_context.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

const std::string& peer() {
  static const std::string path = test_support::binary_folder() + "/context_peer";
  return path;
}

TEST(ipc_context, value_set_by_one_process_is_read_by_another) {
  orvia::ipc::context::create();
  const std::wstring profile = L"22 serialization::archive 9 \u6682\u65F6 user";
  orvia::ipc::context::ins().set_impl(L"user_profile", profile);

  auto read = test_support::run_child(peer(), {"ipc-get", "user_profile"});
  EXPECT_EQ(read.exit_code, 0);
  // The peer prints the text as UTF-8 with no newline after it, so its output can be compared
  // whole.
  EXPECT_EQ(read.out, platform::wide_to_utf8(profile));

  auto write = test_support::run_child(peer(), {"ipc-set", "kestin_conf", "from the child \xE4\xB8\xAD"});
  ASSERT_EQ(write.exit_code, 0);
  std::wstring text = L"untouched";
  ASSERT_TRUE(orvia::ipc::context::ins().get_impl(L"kestin_conf", text));
  EXPECT_EQ(text, L"from the child \u4E2D");
}

TEST(ipc_context, missing_key_answers_false_and_keeps_the_text) {
  std::wstring text = L"untouched";
  EXPECT_FALSE(orvia::ipc::context::ins().get_impl(L"never_stored", text));
  EXPECT_EQ(text, L"untouched");
  // An empty text is still a stored value: get_impl answers true and overwrites the caller's text,
  // unlike for a missing key.
  orvia::ipc::context::ins().set_impl(L"empty", L"");
  EXPECT_TRUE(orvia::ipc::context::ins().get_impl(L"empty", text));
  EXPECT_EQ(text, L"");
}

TEST(ipc_context, store_is_private_to_the_user) {
  orvia::ipc::context::create();
  // Used as a path, this key would climb out of the folder. Written in hex, its "../" is 2e2e2f,
  // part of a plain file name.
  orvia::ipc::context::ins().set_impl(L"../../escape", L"secret");
  const std::string folder = orvia::ipc::context::folder();
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  DIR* dir = ::opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  int files = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++files;
    EXPECT_EQ(name.find('/'), std::string::npos);
    ASSERT_EQ(::stat((folder + "/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  ::closedir(dir);
  // Zero files would mean that the loop checked no permissions. The count is a lower bound because
  // other tests store files in the same folder.
  EXPECT_GE(files, 1);
  std::wstring text;
  EXPECT_TRUE(orvia::ipc::context::ins().get_impl(L"../../escape", text));
  EXPECT_EQ(text, L"secret");
}

}  // namespace

namespace {

// The names of the files in the store.
std::vector<std::string> stored_names() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(orvia::ipc::context::folder().c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

TEST(ipc_context, key_longer_than_123_bytes_is_stored_under_a_digest_name) {
  // The hex name of a long key passed the longest file name the system takes.
  orvia::ipc::context::create();
  auto& store = orvia::ipc::context::ins();
  const std::wstring long_a(400, L'a');
  // Differs from long_a only in the 400th character. Both keys get the same text below, so it is
  // the count of digest names that proves they have separate files.
  const std::wstring long_b = std::wstring(399, L'a') + L"b";
  const std::wstring chinese(200, L'\u4E2D');  // 600 bytes of UTF-8
  // 107 bytes make 214 hex digits, 218 characters with .txt, which fits the limit of 255. The
  // 400-byte keys would need 804.
  const std::wstring longest_hex_name(107, L'k');
  for (const auto& key : {long_a, long_b, chinese, longest_hex_name}) {
    EXPECT_NO_THROW(store.set_impl(key, L"value of " + key.substr(0, 1) + std::to_wstring(key.size())));
  }
  for (const auto& key : {long_a, long_b, chinese, longest_hex_name}) {
    std::wstring text;
    ASSERT_TRUE(store.get_impl(key, text));
    EXPECT_EQ(text, L"value of " + key.substr(0, 1) + std::to_wstring(key.size()));
  }
  // Another process finds the long key too.
  const auto read = test_support::run_child(peer(), {"ipc-get", platform::wide_to_utf8(chinese)});
  EXPECT_EQ(read.exit_code, 0);
  EXPECT_EQ(read.out, "value of \xE4\xB8\xAD" "200");
  // Short keys keep the names they always had; long ones are named by digest.
  const auto names = stored_names();
  std::string hex_name;
  for (int i = 0; i < 107; ++i) hex_name += "6b";
  EXPECT_NE(std::find(names.begin(), names.end(), hex_name + ".txt"), names.end())
      << "hex name of the 107-byte key";
  int digest_named = 0;
  for (const auto& name : names) {
    EXPECT_LE(name.size(), 255u);
    if (name.rfind("sha256-", 0) == 0) {
      // The prefix has 7 characters, the SHA-256 digest 64 hex digits and .txt 4, so 75 in all.
      EXPECT_EQ(name.size(), 7u + 64u + 4u) << name;
      ++digest_named;
    }
  }
  // Stands for long_a, long_b and chinese. A test that stored another long key in this folder
  // would change the count.
  EXPECT_EQ(digest_named, 3);
}

TEST(ipc_context, short_key_keeps_its_hex_file_name) {
  orvia::ipc::context::create();
  orvia::ipc::context::ins().set_impl(L"kestin_conf", L"x");
  const auto names = stored_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "6b657374696e5f636f6e66.txt"), names.end());
}

}  // namespace
