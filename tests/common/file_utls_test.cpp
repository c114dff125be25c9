/*
 * Runs folder deletion, deletion confined to a root, folder copying and memory trimming for real
 * and looks at the effect. The folder tests work in a temporary folder and lay down the small tree
 * of make_tree there. They then inspect the disk through std::filesystem, so a wrong answer and a
 * wrong effect are caught separately. Paths are UTF-8 on the test's side and pass through wide()
 * for the functions that take wide strings. The trim test uses no tree; it compares the process's
 * resident memory before and after.
 */
#include "common/file_utls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/str_utls.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {
namespace fs = std::filesystem;

// Parents are made first because a stream does not create folders. The unnamed stream is destroyed
// at the end of its statement, so the file is closed and complete on return.
void write_file(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A small tree: two files at the top, a sub-folder with a file and an empty
// sub-sub-folder.
void make_tree(const std::string& root) {
  write_file(root + "/a.txt", "alpha");
  // A name outside ASCII, given as UTF-8 bytes, takes the conversion between narrow and wide paths
  // into each test that uses the tree.
  write_file(root + "/\xE4\xB8\xAD.dat", "zhong");
  write_file(root + "/sub/b.txt", "beta");
  // A copy that only carried files over would lose this folder, as no file lies in it.
  fs::create_directories(root + "/sub/empty");
}

std::wstring wide(const std::string& text) { return platform::utf8_to_wide(text); }

TEST(file_utls, delete_folder_removes_the_folder_and_what_it_holds) {
  struct delete_case {
    const char* what;
    bool make;
    // A plain function pointer is enough, because the lambdas in the table capture nothing. Each
    // turns the native path into the spelling under test.
    std::wstring (*spell)(const std::string&);
    bool result;
  };
  const delete_case cases[] = {
      {"a tree", true, [](const std::string& p) { return wide(p); }, true},
      {"a tree spelled with backslashes", true, [](const std::string& p) { return orvia::to_backslash_path(wide(p)); },
       true},
      {"a tree spelled with a trailing slash", true, [](const std::string& p) { return wide(p + "/"); }, true},
      {"nothing there", false, [](const std::string& p) { return wide(p); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::temp_folder folder;
    const std::string root = folder.path() + "/http_cache";
    if (c.make) make_tree(root);
    EXPECT_EQ(orvia::delete_folder(c.spell(root)), c.result);
    // Holds for each row: in the last one the folder was never made, and the failed call must not
    // create it.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(folder.path())) << "only the named folder goes";
  }
  EXPECT_FALSE(orvia::delete_folder(L""));
}

TEST(file_utls, delete_folder_does_not_follow_links_out_of_the_folder) {
  test_support::temp_folder folder;
  const std::string outside = folder.path() + "/outside";
  write_file(outside + "/keep.txt", "kept");
  const std::string root = folder.path() + "/doomed";
  make_tree(root);
  // The link lies inside the doomed tree but leads to a folder beside it. Deletion has to remove
  // the link itself; following it would take keep.txt as well.
  fs::create_directory_symlink(outside, root + "/link");
  EXPECT_TRUE(orvia::delete_folder(wide(root)));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(test_support::read_file(outside + "/keep.txt"), "kept");
}

TEST(file_utls, delete_folder_below_deletes_only_inside_its_root) {
  struct below_case {
    const char* what;
    // Appended to the temporary folder's own path, so "" names that folder, which is the parent of
    // the root.
    std::string path;  // below the data home "home" of the temporary folder
    bool result;
    bool gone;  // the folder "home/cache/kestin/http_cache" is gone afterwards
  };
  // A ".." is judged by where it leads: "/home/../outside" ends outside the root and is refused,
  // while "/home/cache/../cache/kestin/http_cache" ends inside it and is deleted.
  // "/home/link/http_cache" reads as if it were below the root, but the link takes it outside, so
  // it is refused too.
  const below_case cases[] = {
      {"the folder below the root", "/home/cache/kestin/http_cache", true, true},
      {"spelled with backslashes and doubled separators", "\\home\\cache\\kestin\\http_cache\\", true, true},
      {"the root itself", "/home", false, false},
      {"a parent of the root", "", false, false},
      {"out of the root through ..", "/home/../outside", false, false},
      {"into the root again through ..", "/home/cache/../cache/kestin/http_cache", true, true},
      {"nothing there", "/home/cache/none", false, false},
      {"through a link to outside", "/home/link/http_cache", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::temp_folder folder;
    const std::string home = folder.path() + "/home";
    make_tree(home + "/cache/kestin/http_cache");
    make_tree(folder.path() + "/outside");
    // Gives the link row a folder that really exists behind the link. Without it, false could
    // simply mean that nothing was there.
    make_tree(folder.path() + "/outside/http_cache");
    fs::create_directory_symlink(folder.path() + "/outside", home + "/link");
    EXPECT_EQ(orvia::delete_folder_below(wide(home), wide(folder.path() + c.path)), c.result);
    EXPECT_EQ(fs::exists(home + "/cache/kestin/http_cache"), !c.gone);
    EXPECT_TRUE(fs::exists(folder.path() + "/outside/http_cache/sub/b.txt"));
    EXPECT_TRUE(fs::exists(home));
  }
  EXPECT_FALSE(orvia::delete_folder_below(L"", L"/tmp/x"));
  // The path does lie below the root as text, so the refusal comes from the root being relative.
  EXPECT_FALSE(orvia::delete_folder_below(L"relative", L"relative/x"));
}

// A link in the middle of a path is refused because it leads out of the root. As the last part it
// is itself an entry inside the root, so it may go, while the folder it points to must stay.
TEST(file_utls, delete_folder_below_removes_a_link_in_the_last_place_as_a_link) {
  test_support::temp_folder folder;
  const std::string home = folder.path() + "/home";
  make_tree(folder.path() + "/outside");
  fs::create_directories(home + "/cache");
  fs::create_directory_symlink(folder.path() + "/outside", home + "/cache/http_cache");
  EXPECT_TRUE(orvia::delete_folder_below(wide(home), wide(home + "/cache/http_cache")));
  // symlink_status looks at the link itself, so a link left behind would still be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/cache/http_cache")));
  EXPECT_EQ(test_support::read_file(folder.path() + "/outside/a.txt"), "alpha");
}

TEST(file_utls, copy_folder_copies_the_whole_tree) {
  test_support::temp_folder folder;
  const std::string from = folder.path() + "/from";
  make_tree(from);
  // The link's text is relative, so a copied link with the same text points to the a.txt beside it
  // in the copy and not back to the source.
  fs::create_symlink("a.txt", from + "/link");
  const std::pair<const char*, std::string> targets[] = {
      {"a new folder with missing parents", folder.path() + "/new/deep/to"},
      {"an existing empty folder", folder.path() + "/existing"},
      {"a target spelled with backslashes", folder.path() + "\\bs\\to"},
  };
  // Must come before the loop: the second target is the one that has to exist already.
  fs::create_directories(folder.path() + "/existing");
  for (const auto& [what, to] : targets) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(orvia::copy_folder(from, to));
    // On Linux a backslash is an ordinary character in a file name. The third target is therefore
    // normalized first, so that the test looks in /bs/to, where the copy is expected.
    const std::string native = orvia::wstring_to_multibyte(orvia::normalize_path(wide(to)), orvia::kCodePageUtf8);
    EXPECT_EQ(test_support::read_file(native + "/a.txt"), "alpha");
    EXPECT_EQ(test_support::read_file(native + "/\xE4\xB8\xAD.dat"), "zhong");
    EXPECT_EQ(test_support::read_file(native + "/sub/b.txt"), "beta");
    EXPECT_TRUE(fs::is_directory(native + "/sub/empty"));
    EXPECT_TRUE(fs::is_symlink(native + "/link"));
    EXPECT_EQ(fs::read_symlink(native + "/link"), "a.txt");
  }
}

// A missing source is answered with false and leaves no target folder behind, whereas a clash with
// an existing file is reported by an exception.
TEST(file_utls, copy_folder_of_a_missing_folder_answers_false) {
  test_support::temp_folder folder;
  EXPECT_FALSE(orvia::copy_folder(folder.path() + "/missing", folder.path() + "/to"));
  EXPECT_FALSE(fs::exists(folder.path() + "/to"));
}

TEST(file_utls, copy_folder_over_an_existing_file_throws) {
  test_support::temp_folder folder;
  const std::string from = folder.path() + "/from";
  make_tree(from);
  // The clash lies one level down, in the sub-folder. What was copied before it is met is not
  // checked, only that the existing file keeps its content.
  write_file(folder.path() + "/to/sub/b.txt", "already there");
  EXPECT_THROW(orvia::copy_folder(from, folder.path() + "/to"), fs::filesystem_error);
  EXPECT_EQ(test_support::read_file(folder.path() + "/to/sub/b.txt"), "already there");
}

TEST(file_utls, copy_folder_into_itself_throws_instead_of_recursing_for_ever) {
  test_support::temp_folder folder;
  const std::string from = folder.path() + "/from";
  make_tree(from);
  EXPECT_THROW(orvia::copy_folder(from, from + "/inner"), fs::filesystem_error);
  EXPECT_THROW(orvia::copy_folder(from, from), fs::filesystem_error);
  // The refusal has to come before any folder is made, or the source tree would be left changed.
  EXPECT_FALSE(fs::exists(from + "/inner"));
}

// The process's resident memory in bytes (/proc/self/statm).
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  // Both fields count pages. The first, the total size, is read only to reach the second. If the
  // file can't be opened both stay 0, and so does the result.
  long long size_pages = 0, resident_pages = 0;
  statm >> size_pages >> resident_pages;
  return resident_pages * ::sysconf(_SC_PAGESIZE);
}

TEST(file_utls, trim_working_set_gives_freed_heap_pages_back) {
  // The heap keeps 64 MiB of freed blocks resident: a small block allocated
  // after them keeps the heap from shrinking at its end, so only a trim
  // gives those pages back.
  constexpr std::size_t kBlock = 16 * 1024;
  // 4096 blocks of 16 KiB make the 64 MiB. Blocks this small stay below glibc's default threshold
  // for separate mappings, so they come from the heap; larger ones could go back to the system as
  // soon as they are freed.
  constexpr std::size_t kBlocks = 4096;
  std::vector<char*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    ASSERT_NE(blocks.back(), nullptr);
    // Writing to the block is what makes its pages resident; malloc alone may only reserve
    // addresses.
    std::memset(blocks.back(), 'x', kBlock);
  }
  char* pin = static_cast<char*>(std::malloc(64));
  std::memset(pin, 'p', 64);
  for (char* block : blocks) std::free(block);
  const long long before = resident_bytes();
  EXPECT_TRUE(orvia::trim_working_set());
  const long long after = resident_bytes();
  // 32LL << 20 is 32 MiB, half of what was freed, which leaves room for other changes in the
  // process. The values are signed, so memory that grew gives a negative difference and fails.
  EXPECT_GT(before - after, 32LL << 20) << "resident before " << before << ", after " << after;
  // The heap stays usable.
  std::string again(1 << 20, 'y');
  EXPECT_EQ(again.back(), 'y');
  // The block still in use lies behind the freed ones, and its last byte must survive the trim.
  EXPECT_EQ(pin[63], 'p');
  std::free(pin);
}

}  // namespace
