// The folder getters of both product lines, make_dirs and the common cache.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/brenmar_conf.h"
#include "common/build_tree.h"
#include "common/install_folders.h"
#include "common/kestin_conf.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace orvia {
namespace {

namespace fs = boost::filesystem;

// The two homes feed different getters: data, logs, cache, conf, runtime and modules lie below
// appdata_home, while resources, themes and views lie below brenmar_home.
brenmar_conf brenmar(const std::wstring& appdata_home, const std::wstring& brenmar_home) {
  brenmar_conf conf;
  conf.appdata_home = appdata_home;
  conf.brenmar_home = brenmar_home;
  return conf;
}

kestin_conf kestin(const std::wstring& appdata_home, const std::wstring& kestin_home) {
  kestin_conf conf;
  conf.appdata_home = appdata_home;
  conf.kestin_home = kestin_home;
  return conf;
}

// The getter is held as a closure, so getters of two conf classes, with and without an argument,
// fit into one table.
struct getter_case {
  const char* name;
  std::function<std::wstring()> get;
  std::wstring expected;
};

TEST(install_folders, getter_table) {
  // One home ends with a separator and the other does not, yet the joint must have exactly one:
  // L"D:\\Velmora\\" gives L"D:/Velmora/resources/". The kestin conf below has it the other way
  // round.
  const auto b = brenmar(L"C:\\ProgramData\\Velmora", L"D:\\Velmora\\");
  const auto k = kestin(L"/var/lib/Velmora/", L"/opt/Kestin");
  const auto empty = brenmar(L"", L"");
  // Results use '/' whatever the home was spelled with, and end in one, except for the user conf
  // path: id 1000 gives ".../conf/1000" with nothing after it. The id is written as a signed
  // number, so -5 gives "conf/-5".
  const std::vector<getter_case> cases = {
      {"modules", [&] { return b.modules_path(); }, L"C:/ProgramData/Velmora/modules/"},
      {"modules icon", [&] { return b.modules_icon_path(); }, L"C:/ProgramData/Velmora/modules/icon/"},
      {"data", [&] { return b.data_path(); }, L"C:/ProgramData/Velmora/data/"},
      {"logs", [&] { return b.logs_path(); }, L"C:/ProgramData/Velmora/logs/"},
      {"cache", [&] { return b.cache_path(); }, L"C:/ProgramData/Velmora/cache/"},
      {"user conf 1000", [&] { return b.user_conf_path(1000); }, L"C:/ProgramData/Velmora/conf/1000"},
      {"user conf negative", [&] { return b.user_conf_path(-5); }, L"C:/ProgramData/Velmora/conf/-5"},
      {"conf", [&] { return b.conf_path(); }, L"C:/ProgramData/Velmora/conf/"},
      {"runtime", [&] { return b.runtime_path(); }, L"C:/ProgramData/Velmora/runtime/"},
      {"resources after a home ending with a backslash", [&] { return b.resources_path(); },
       L"D:/Velmora/resources/"},
      {"themes", [&] { return b.themes_path(); }, L"D:/Velmora/resources/themes/"},
      {"views", [&] { return b.views_path(); }, L"D:/Velmora/resources/views/"},
      {"empty home gives the sub-path alone", [&] { return empty.logs_path(); }, L"/logs/"},
      {"empty home, user conf", [&] { return empty.user_conf_path(7); }, L"/conf/7"},
      {"kestin data", [&] { return k.data_path(); }, L"/var/lib/Velmora/data/"},
      {"kestin logs", [&] { return k.logs_path(); }, L"/var/lib/Velmora/logs/"},
      {"kestin cache", [&] { return k.cache_path(); }, L"/var/lib/Velmora/cache/"},
      {"kestin user conf", [&] { return k.user_conf_path(1000); }, L"/var/lib/Velmora/conf/1000"},
      {"kestin conf", [&] { return k.conf_path(); }, L"/var/lib/Velmora/conf/"},
      {"kestin runtime", [&] { return k.runtime_path(); }, L"/var/lib/Velmora/runtime/"},
      {"kestin resources", [&] { return k.resources_path(); }, L"/opt/Kestin/resources/"},
      {"kestin themes", [&] { return k.themes_path(); }, L"/opt/Kestin/resources/themes/"},
      {"kestin views", [&] { return k.views_path(); }, L"/opt/Kestin/resources/views/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.get(), c.expected) << c.name;
}

// Every folder under `root`, relative, with '/' separators.
std::set<std::string> folders_under(const std::string& root) {
  // A set, because the order in which the iterator visits folders is not fixed.
  std::set<std::string> found;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (fs::is_directory(it->status())) found.insert(fs::relative(it->path(), root).generic_string());
  return found;
}

// Parents are listed beside their children, since folders_under reports each level. conf/1000 is
// in the set although the tests pass no user id: make_dirs makes that folder by itself.
const std::set<std::string> kKestinFolders = {"conf", "conf/1000", "data", "cache", "logs", "runtime"};

TEST(install_folders, brenmar_make_dirs_on_an_empty_home_and_a_second_time) {
  test_support::temp_folder home;
  // The velmora folder does not exist yet and is joined with a backslash, so make_dirs has to
  // normalize the path and create the home as well.
  const auto conf = brenmar(platform::utf8_to_wide(home.path()) + L"\\velmora", L"");
  conf.make_dirs();
  std::set<std::string> expected = kKestinFolders;
  expected.insert({"modules", "modules/icon"});
  EXPECT_EQ(folders_under(home.path() + "/velmora"), expected);
  // A file put in between the two runs shows that the second run keeps existing folders and does
  // not empty or rebuild them.
  std::ofstream(home.path() + "/velmora/logs/kept.log") << "x";
  EXPECT_NO_THROW(conf.make_dirs());
  EXPECT_EQ(folders_under(home.path() + "/velmora"), expected);
  EXPECT_EQ(test_support::read_file(home.path() + "/velmora/logs/kept.log"), "x");
}

TEST(install_folders, kestin_make_dirs_leaves_no_modules_folders) {
  test_support::temp_folder home;
  const auto conf = kestin(platform::utf8_to_wide(home.path()), L"/nowhere");
  conf.make_dirs();
  EXPECT_EQ(folders_under(home.path()), kKestinFolders);
  EXPECT_NO_THROW(conf.make_dirs());
  // make_dirs works below appdata_home only; the folder that holds the resources must not be
  // created.
  EXPECT_FALSE(fs::exists("/nowhere"));
}

TEST(install_folders, make_dirs_stops_at_a_file_in_the_way) {
  test_support::temp_folder home;
  std::ofstream(home.path() + "/modules") << "not a folder";
  const auto conf = brenmar(platform::utf8_to_wide(home.path()), L"");
  try {
    conf.make_dirs();
    FAIL() << "no exception";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("make_folder"), std::string::npos) << e.what();
  }
  // Shows the order and the lack of a rollback: conf and conf/1000 are made before modules is
  // tried and stay after the failure, while data, cache, logs and runtime were not reached. The
  // blocking file is not listed because it is no folder.
  EXPECT_EQ(folders_under(home.path()), (std::set<std::string>{"conf", "conf/1000"}));
}

TEST(install_folders, file_where_a_folder_belongs_fails_make_dirs) {
  // Passed over as if it were the folder, it made make_dirs succeed and every
  // later log or cache file below it fail.
  for (const std::string blocked : {"logs", "conf/1000"}) {
    test_support::temp_folder home;
    // conf has to exist for the stream below to create the file conf/1000; in the "logs" case it
    // does no harm.
    fs::create_directories(home.path() + "/conf");
    std::ofstream(home.path() + "/" + blocked) << "not a folder";
    const auto conf = brenmar(platform::utf8_to_wide(home.path()), L"");
    try {
      conf.make_dirs();
      // Does not leave the test, so the second blocked path is still tried.
      ADD_FAILURE() << blocked << ": no exception";
    } catch (const fs::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find("make_folder"), std::string::npos) << e.what();
    }
    // The file in the way must be left as it is and not be replaced by a folder.
    EXPECT_TRUE(fs::is_regular_file(home.path() + "/" + blocked)) << blocked;
  }
}

TEST(install_folders, common_cache_path_is_created_under_the_common_appdata_folder) {
  // The environment must define VELMORA_COMMON_APPDATA, since a std::string can't be built from
  // the null that getenv gives for an unset variable.
  const std::string appdata = std::getenv("VELMORA_COMMON_APPDATA");
  EXPECT_EQ(common_cache_path(), platform::utf8_to_wide(appdata) + L"/velmora/cache/");
  // The path is not only computed: the call above must have created the folder, as nothing else in
  // this test does.
  EXPECT_TRUE(fs::is_directory(appdata + "/velmora/cache"));
}

// Gives the permission bits only: a folder with st_mode 040700 gives 0700 after the mask 07777
// takes away the file type. If stat fails, the failure is reported and the zeroed struct gives 0.
unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(install_folders, data_home_folders_are_private_to_the_user) {
  // Made with the default mode, the configuration and cache folders were
  // open to every user of the machine.
  const mode_t old_mask = ::umask(022);
  // With the mask 022 just set, a folder made with the usual 0777 would come out as 0755, so 0700
  // can only come from a mode chosen by the code under test.
  test_support::temp_folder root;
  // "/data" is missing as well, so the check covers parents that are created on the way and not
  // just the named folders.
  const std::string home = root.path() + "/data/velmora";
  brenmar(platform::utf8_to_wide(home), L"").make_dirs();
  kestin(platform::utf8_to_wide(root.path() + "/k"), L"").make_dirs();
  for (const std::string& folder : {root.path() + "/data", home, home + "/conf", home + "/conf/1000", home + "/cache",
                                    home + "/modules/icon", home + "/logs", root.path() + "/k/cache",
                                    root.path() + "/k/conf"}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  const std::string appdata = std::getenv("VELMORA_COMMON_APPDATA");
  // Called for the folders it creates; the returned path is not needed here.
  common_cache_path();
  EXPECT_EQ(mode_of(appdata + "/velmora"), 0700u);
  EXPECT_EQ(mode_of(appdata + "/velmora/cache"), 0700u);
  // A folder that exists keeps the mode its owner gave it.
  ::mkdir((root.path() + "/shared").c_str(), 0755);
  // Only "inner" is missing. It has to become 0700 while its existing parent stays at 0755.
  make_folder(platform::utf8_to_wide(root.path() + "/shared/inner/"));
  EXPECT_EQ(mode_of(root.path() + "/shared"), 0755u);
  EXPECT_EQ(mode_of(root.path() + "/shared/inner"), 0700u);
  ::umask(old_mask);
}

TEST(install_folders, common_cache_path_from_several_threads_has_no_race) {
  // Worked out before the threads start, so that they only read it.
  const std::wstring expected = platform::utf8_to_wide(std::getenv("VELMORA_COMMON_APPDATA")) + L"/velmora/cache/";
  std::vector<std::thread> threads;
  std::vector<std::wstring> results(8);
  // Each thread counts in an element of its own, so no lock is needed.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop changes it while threads are running. The rest is captured by
    // reference and stays alive until the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // An exception that left the thread's function would end the whole process through
        // std::terminate, so it is counted as a failure instead.
        try {
          if (common_cache_path() != expected) ++failures[t];
        } catch (const std::exception&) {
          ++failures[t];
        }
      }
    });
  }
  // The counters may be read only after all threads have ended. By then the function has been
  // called 8 times 50, or 400 times.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
}  // namespace orvia

namespace orvia {
namespace {

// Without the variable there is no tree, so no program counts as inside one. The data home then
// comes from the common appdata folder and, unlike the cache path, has no '/' at its end.
TEST(build_tree, homes_without_velmora_space) {
  ::unsetenv("VELMORA_SPACE");
  EXPECT_EQ(build_tree_root(), L"");
  EXPECT_FALSE(in_build_tree(L"/opt/velmora/bin/Velmora"));
  EXPECT_EQ(installed_data_home(), platform::utf8_to_wide(std::getenv("VELMORA_COMMON_APPDATA")) + L"/velmora");
}

TEST(build_tree, mode_on_only_for_programs_inside_the_tree) {
  ::setenv("VELMORA_SPACE", "/src/velmora\\tree/", 1);
  // The root was set with a backslash and a trailing '/', and the second program mixes "//" with
  // backslashes. Both sides have to be normalized before they are compared:
  // "/src//velmora\\tree\\bin\\Velmora" becomes a path below "/src/velmora/tree".
  const struct {
    const wchar_t* program;
    bool inside;
  } cases[] = {
      {L"/src/velmora/tree/build/bin/Velmora", true},
      {L"/src//velmora\\tree\\bin\\Velmora", true},
      {L"/opt/velmora/bin/Velmora", false},
      {L"/SRC/velmora/tree/bin/Velmora", false},  // case counts on Linux
  };
  for (const auto& c : cases) EXPECT_EQ(in_build_tree(c.program), c.inside) << c.program;
  // The trailing '/' of the variable must not be doubled when the name is added.
  EXPECT_EQ(build_tree_home(L"brenmar_appdata"), L"/src/velmora/tree/brenmar_appdata");
  EXPECT_EQ(build_tree_home(L"kestin"), L"/src/velmora/tree/kestin");
  ::setenv("VELMORA_SPACE", "", 1);
  // This program was inside the tree a moment ago. The variable is thus read again on each call,
  // and an empty value means that there is no tree.
  EXPECT_FALSE(in_build_tree(L"/src/velmora/tree/bin/Velmora"));
}

}  // namespace
}  // namespace orvia
