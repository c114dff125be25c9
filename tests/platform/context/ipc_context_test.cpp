#include "platform/context/ipc_context.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  orvia::ipc::context::ins().set_impl(L"empty", L"");
  EXPECT_TRUE(orvia::ipc::context::ins().get_impl(L"empty", text));
  EXPECT_EQ(text, L"");
}

TEST(ipc_context, store_is_private_to_the_user) {
  orvia::ipc::context::create();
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
  EXPECT_GE(files, 1);
  std::wstring text;
  EXPECT_TRUE(orvia::ipc::context::ins().get_impl(L"../../escape", text));
  EXPECT_EQ(text, L"secret");
}

}  // namespace
