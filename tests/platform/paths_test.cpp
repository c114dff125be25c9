/*
 * Checks how Windows style paths and program names become native ones, and where the program finds
 * its folders and its own binary. The conversions run through tables of input and result. The
 * folder tests change environment variables and ask again, so the lookups must read the
 * environment at each call. These variables belong to the whole process, and a value left set is
 * seen by the tests that follow.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

// Backslashes become slashes, a run of separators shrinks to one and a trailing one is kept. A
// drive such as C: is not mapped to anything, and the result is UTF-8.
TEST(paths, native_path_turns_separators_and_keeps_case) {
  const struct {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"C:\\Data\\conf\\main.json", "C:/Data/conf/main.json"},
      {L"/home/u//velmora\\\\conf\\", "/home/u/velmora/conf/"},
      {L"/opt/Velmora/resources\\env.dat", "/opt/Velmora/resources/env.dat"},
      {L"relative\\Path", "relative/Path"},
      {L"", ""},
      {L"/\u6682\u65F6\\x", "/\xE6\x9A\x82\xE6\x97\xB6/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::native_path(c.in), c.out);
}

// The ending is matched without letter case and needs its dot: Tarvin.EXE loses it, while the bare
// name exe stays. A .dll is turned into .so instead of being cut.
TEST(paths, program_file_names_drop_windows_endings) {
  const struct {
    const wchar_t* designed;
    const wchar_t* here;
  } cases[] = {
      {L"Velmora_update.exe", L"Velmora_update"}, {L"7zr.exe", L"7zr"},       {L"k_1.0.dll", L"k_1.0.so"},
      {L"Tarvin.EXE", L"Tarvin"},                 {L"notes.txt", L"notes.txt"}, {L"exe", L"exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::program_file_name(c.designed), c.here);
}

// Each step removes the variable that won before, so that the next source in the order shows.
TEST(paths, folders_follow_their_variables_in_order) {
  ::setenv("VELMORA_COMMON_APPDATA", "/a/common", 1);
  EXPECT_EQ(platform::common_appdata_folder(), L"/a/common");
  ::unsetenv("VELMORA_COMMON_APPDATA");
  ::setenv("XDG_DATA_HOME", "/a/xdg", 1);
  EXPECT_EQ(platform::common_appdata_folder(), L"/a/xdg");
  ::unsetenv("XDG_DATA_HOME");
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(platform::common_appdata_folder(), std::wstring(home.begin(), home.end()) + L"/.local/share");
}

// A variable set to an empty text counts as unset: the last row falls back to the folder under
// HOME just as the row with two nulls does.
TEST(paths, templates_folder_is_velmora_templates_or_the_state_homes_log_folder) {
  const std::string home = std::getenv("HOME");
  // Copied into a string, since the pointer from getenv may go stale once the loop changes the
  // variable.
  const std::string kept = std::getenv("VELMORA_TEMPLATES") ? std::getenv("VELMORA_TEMPLATES") : "";
  const struct {
    const char* templates;  // VELMORA_TEMPLATES, null for unset
    const char* state;      // XDG_STATE_HOME, null for unset
    std::string folder;
  } cases[] = {
      {"/a/templates", "/a/state", "/a/templates"},
      {nullptr, "/a/state", "/a/state/velmora/logs"},
      {nullptr, nullptr, home + "/.local/state/velmora/logs"},
      {"", "", home + "/.local/state/velmora/logs"},
  };
  for (const auto& c : cases) {
    c.templates ? ::setenv("VELMORA_TEMPLATES", c.templates, 1) : ::unsetenv("VELMORA_TEMPLATES");
    c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(platform::templates_folder(), platform::utf8_to_wide(c.folder)) << c.folder;
  }
  ::setenv("VELMORA_TEMPLATES", kept.c_str(), 1);
  ::unsetenv("XDG_STATE_HOME");
}

TEST(paths, runtime_folder_is_private_to_the_user) {
  test_support::temp_folder base;
  ::setenv("XDG_RUNTIME_DIR", base.path().c_str(), 1);
  const std::string folder = platform::runtime_folder();
  EXPECT_EQ(folder, base.path() + "/velmora");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(folder.c_str(), 0755);
  // An existing folder that other users can enter is refused, neither used nor quietly tightened.
  EXPECT_THROW(platform::runtime_folder(), platform::runtime_folder_error);
}

TEST(paths, own_program_and_module_paths_name_this_binary) {
  const std::string program = platform::own_program_path();
  EXPECT_NE(program.find("platform_test"), std::string::npos) << program;
  // This function is linked into the test binary, so the module found for its address must be the
  // program itself.
  EXPECT_EQ(platform::module_path_of(reinterpret_cast<const void*>(&platform::folder_of)), program);
  EXPECT_EQ(platform::folder_of("/a/b/c"), "/a/b");
  EXPECT_EQ(platform::folder_of("c"), "");
}

}  // namespace
