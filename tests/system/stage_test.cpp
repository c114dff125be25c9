// The install tree: what `cmake --install` puts into a stage folder, and that
// the staged programs and libraries load from there wherever the folder is
// moved (their RUNPATH is $ORIGIN, never the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/system/staged_tree.h"

namespace {

namespace fs = std::filesystem;
using system_test::staged_tree;

// The files below `folder`, relative to it.
std::vector<std::string> files_below(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), folder).string());
  return found;
}

TEST(staged_tree, moved_copy_loads_every_library_from_itself) {
  staged_tree stage;
  ASSERT_EQ(stage.install_failure(), "");
  stage.move_to("moved");
  ::unsetenv("LD_LIBRARY_PATH");
  const std::string ldd = platform::find_program("ldd");
  ASSERT_NE(ldd, "");
  const std::vector<std::string> files = system_test::elf_files(stage.bin());
  ASSERT_GE(files.size(), 9u);
  for (const std::string& file : files) {
    const test_support::child_result result = test_support::run_child(ldd, {file});
    EXPECT_EQ(result.exit_code, 0) << file << "\n" << result.out << result.err;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.find("not found"), std::string::npos) << file << ": " << line;
      // "libX.so => /path/libX.so (0x...)": a library the stage holds is
      // taken from the stage, not from the build or the system.
      const std::size_t arrow = line.find(" => ");
      if (arrow == std::string::npos) continue;
      std::string name = line.substr(0, arrow);
      name.erase(0, name.find_first_not_of(" \t"));
      if (!fs::exists(stage.bin() + "/" + name)) continue;
      const std::string expected = stage.bin() + "/" + name;
      EXPECT_EQ(line.compare(arrow + 4, expected.size(), expected), 0) << file << ": " << line;
    }
  }
}

TEST(staged_tree, holds_the_programs_libraries_and_resources_in_bin) {
  staged_tree stage;
  ASSERT_EQ(stage.install_failure(), "");
  // One folder, as the programs expect: their libraries, the programs they
  // start and their resources sit beside them.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(stage.prefix())) top.push_back(entry.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"bin"});

  std::vector<std::string> expected = {"libcontext.so",
                                       "libwinmsg.so",
                                       "libplatform_com.so",
                                       "libNimbra.so",
                                       "libDorveen.so",
                                       "libBrivane.so",
                                       "libFerrasol.so",
                                       "libCulmeth.so",
                                       "libOstravel.so",
                                       "resources/env.dat",
                                       "resources/themes/kestin/dialog_board/title.bmp",
                                       "resources/themes/default/dialog_board/title.bmp"};
  const std::vector<std::string> programs{VELMORA_STAGED_PROGRAMS};
  for (const std::string& program : programs)
    if (!program.empty()) expected.push_back(program);
  // The farm browser's crop table, and its account-manager page once the
  // browser is built.
  expected.push_back("resources/views/qqfarm/seeddata.dat");
  if (std::find(programs.begin(), programs.end(), "Tarvin") != programs.end())
    expected.push_back("resources/views/main/qq_account/index.html");
  for (const std::string& file : expected) EXPECT_TRUE(fs::is_regular_file(stage.bin() + "/" + file)) << file;

  // Everything the build writes into its resources folder is staged.
  const std::string built = system_test::build_folder() + "/bin/resources";
  const std::vector<std::string> resources = files_below(built);
  EXPECT_GT(resources.size(), 10u);
  for (const std::string& file : resources) EXPECT_TRUE(fs::exists(stage.resources() + "/" + file)) << file;
  EXPECT_EQ(test_support::read_file(stage.resources() + "/env.dat"), "release\n");
}

TEST(staged_tree, programs_and_libraries_carry_the_system_version) {
  staged_tree stage;
  ASSERT_EQ(stage.install_failure(), "");
  // The version block survives the install (the updater and the host-upgrade
  // task compare it); the build writes it into every program and library.
  for (const std::string& file : system_test::elf_files(stage.bin())) {
    const std::string bytes = test_support::read_file(file);
    EXPECT_NE(bytes.find(std::string("velmora-version/1\0FileVersion\0", 30)), std::string::npos) << file;
  }
}

}  // namespace
