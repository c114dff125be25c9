// The per-user registry: its keys and values, the classes root's view of
// the user's classes, its file and that file's text.
#include "platform/registry/registry.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/child_process.h"

namespace {

using platform::reg_root;
using platform::registry;
using platform::registry_error;
using platform::registry_tree;

const reg_root kUser = reg_root::current_user;
const reg_root kClasses = reg_root::classes_root;

// Writes `text` as the registry file.
void write_registry_file(const std::string& text) {
  // A test may write its file before any registry call has created the folder.
  std::filesystem::create_directories(platform::folder_of(registry::file_path()));
  // The temporary stream closes at the end of this statement, so the whole text is in the file
  // before the registry reads it.
  std::ofstream(registry::file_path(), std::ios::binary | std::ios::trunc) << text;
}

TEST(registry, values_keep_their_spelling_and_match_without_letter_case) {
  registry::set_string(kUser, L"Software\\Velmora\\Paths", L"CacheDir", L"/tmp/Cache");
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } spellings[] = {
      {L"Software\\Velmora\\Paths", L"CacheDir"},
      {L"SOFTWARE\\velmora\\paths", L"cachedir"},
      {L"\\Software\\\\Velmora\\Paths\\", L"CACHEDIR"},  // empty names are skipped
  };
  for (const auto& s : spellings) EXPECT_EQ(registry::get_string(kUser, s.path, s.name), L"/tmp/Cache") << s.path;
  // A second spelling replaces the value, and its name's spelling.
  registry::set_string(kUser, L"software\\VELMORA\\paths", L"cachedir", L"/tmp/other");
  EXPECT_EQ(registry::get_string(kUser, L"Software\\Velmora\\Paths", L"CacheDir"), L"/tmp/other");
  // The key keeps the spelling it was created with, while the value name takes that of the last
  // write: Software\Velmora\Paths stays, CacheDir becomes cachedir.
  const std::string text = test_support::read_file(registry::file_path());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Velmora\\Paths]\n\"cachedir\"=\"/tmp/other\""), std::string::npos)
      << text;
  // Case folds ASCII letters only.
  EXPECT_FALSE(registry::get_string(kUser, L"Software\\Velmora\\Paths", L"C\u0100cheDir").has_value());
}

TEST(registry, missing_keys_values_and_the_default_value) {
  // Needs a registry that starts empty; a Software key left by another test would fail here.
  EXPECT_FALSE(registry::key_exists(kUser, L"Software"));
  // Reading below a missing key gives no value and is not an error.
  EXPECT_FALSE(registry::get_string(kUser, L"Software", L"").has_value());
  // Creating a key creates the missing keys above it too, here Software.
  registry::create_key(kUser, L"Software\\Empty");
  EXPECT_TRUE(registry::key_exists(kUser, L"Software"));
  EXPECT_TRUE(registry::key_exists(kUser, L"Software\\Empty"));
  // The empty name addresses the default value. A new key has none, which differs from having an
  // empty one.
  EXPECT_FALSE(registry::get_string(kUser, L"Software\\Empty", L"").has_value());
  registry::set_string(kUser, L"Software\\Empty", L"", L"default text");
  EXPECT_EQ(registry::get_string(kUser, L"Software\\Empty", L""), L"default text");
  EXPECT_TRUE(registry::key_exists(kUser, L""));  // the root always exists
  // The classes root shows only what lies below Software\Classes of the user, not the user's other
  // keys.
  EXPECT_FALSE(registry::key_exists(kClasses, L"Software\\Empty"));
}

// Both deletes return whether they removed something, so a repeated delete or a missing key gives
// false instead of an exception.
TEST(registry, delete_value_and_delete_tree_take_only_what_they_name) {
  registry::set_string(kClasses, L"CLSID\\{1}\\InprocServer32", L"", L"/lib/a.so");
  registry::set_string(kClasses, L"CLSID\\{1}", L"AppID", L"x");
  registry::set_string(kClasses, L"CLSID\\{2}", L"", L"kept");
  EXPECT_TRUE(registry::delete_value(kClasses, L"CLSID\\{1}", L"AppID"));
  EXPECT_FALSE(registry::delete_value(kClasses, L"CLSID\\{1}", L"AppID"));
  EXPECT_FALSE(registry::delete_value(kClasses, L"CLSID\\{9}", L"AppID"));
  // AppID was the only value of this key, yet the key remains: removing values does not remove
  // their key.
  EXPECT_TRUE(registry::key_exists(kClasses, L"CLSID\\{1}"));

  // The path matches without letter case. The key goes with all below it, while its parent and its
  // sibling {2} stay.
  EXPECT_TRUE(registry::delete_tree(kClasses, L"clsid\\{1}"));
  EXPECT_FALSE(registry::key_exists(kClasses, L"CLSID\\{1}\\InprocServer32"));
  EXPECT_FALSE(registry::key_exists(kClasses, L"CLSID\\{1}"));
  EXPECT_TRUE(registry::key_exists(kClasses, L"CLSID"));
  EXPECT_EQ(registry::get_string(kClasses, L"CLSID\\{2}", L""), L"kept");
  EXPECT_FALSE(registry::delete_tree(kClasses, L"CLSID\\{1}"));
}

// A read of the classes root looks below the user's Software\Classes first and falls back to the
// classes root itself, so {1} gives "user" and {2} gives "machine only".
TEST(registry, classes_root_reads_see_the_users_classes_first) {
  registry::set_string(kClasses, L"CLSID\\{1}", L"", L"machine");
  registry::set_string(kClasses, L"CLSID\\{2}", L"", L"machine only");
  registry::set_string(kUser, L"Software\\Classes\\CLSID\\{1}", L"", L"user");
  registry::create_key(kUser, L"Software\\Classes\\CLSID\\{3}");
  EXPECT_EQ(registry::get_string(kClasses, L"CLSID\\{1}", L""), L"user");
  EXPECT_EQ(registry::get_string(kClasses, L"CLSID\\{2}", L""), L"machine only");
  // The key exists only on the user's side and has no value, which is enough for it to be seen
  // here.
  EXPECT_TRUE(registry::key_exists(kClasses, L"CLSID\\{3}"));
  // Writes and deletes stay in the root they name.
  EXPECT_TRUE(registry::delete_tree(kClasses, L"CLSID\\{1}"));
  // The deleted tree was the one in the classes root, which the user's entry had been hiding.
  EXPECT_EQ(registry::get_string(kClasses, L"CLSID\\{1}", L""), L"user");
  // The view works in one direction: reads of the user root do not fall back to the classes root.
  EXPECT_FALSE(registry::get_string(kUser, L"CLSID\\{2}", L"").has_value());
}

TEST(registry, the_file_is_private_to_the_user_and_nothing_else_is_left_beside_it) {
  registry::set_string(kUser, L"Software", L"a", L"1");
  // A second write covers replacing an existing file, where a leftover of the first would show in
  // the list below.
  registry::set_string(kUser, L"Software", L"b", L"2");
  struct stat info {};
  ASSERT_EQ(::stat(registry::file_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string folder = platform::folder_of(registry::file_path());
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (dirent* entry = ::readdir(dir)) {
    // Names that begin with a dot are passed over, so a hidden file in the folder would not fail
    // the test.
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  ::closedir(dir);
  EXPECT_EQ(names, std::vector<std::string>{"registry"});
}

// Sections are sorted, not kept in order of writing: Ferrasol_impl.DLL is set second but comes
// before the key in braces. Parents without values get a section of their own, and @ stands for
// the default value. Quotes and backslashes get a backslash, control characters become \x with two
// hex digits, so a line feed is \x0A, and other characters stay as UTF-8.
TEST(registry, the_file_text_is_the_documented_format) {
  registry::set_string(kClasses, L"AppID\\{E35EABF1-B946-42B8-A6C0-62267E593746}", L"", L"Ferrasol_impl");
  registry::set_string(kClasses, L"AppID\\Ferrasol_impl.DLL", L"AppID", L"{E35EABF1-B946-42B8-A6C0-62267E593746}");
  registry::set_string(kUser, L"Software\\Velmora", L"Say \"hi\"", L"C:\\dir\n\t\u4e2d");
  // An empty path puts the value on the root itself.
  registry::set_string(kUser, L"", L"top", L"root value");
  EXPECT_EQ(test_support::read_file(registry::file_path()),
            "velmora-registry/1\n"
            "\n[HKEY_CLASSES_ROOT\\AppID]\n"
            "\n[HKEY_CLASSES_ROOT\\AppID\\Ferrasol_impl.DLL]\n"
            "\"AppID\"=\"{E35EABF1-B946-42B8-A6C0-62267E593746}\"\n"
            "\n[HKEY_CLASSES_ROOT\\AppID\\{E35EABF1-B946-42B8-A6C0-62267E593746}]\n"
            "@=\"Ferrasol_impl\"\n"
            "\n[HKEY_CURRENT_USER]\n"
            "\"top\"=\"root value\"\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Velmora]\n"
            "\"Say \\\"hi\\\"\"=\"C:\\\\dir\\x0A\\x09\xE4\xB8\xAD\"\n");
}

TEST(registry, every_text_survives_the_file) {
  // The text with a zero character is given its length, 10 for "nul", the zero and "inside",
  // because a plain literal would end at the zero.
  const std::wstring texts[] = {
      L"",
      L"plain",
      L"\"quoted\"",
      L"back\\slash\\",
      L"line\nbreak\r\n",
      std::wstring(L"nul\0inside", 10),
      L"\u4e2d\u6587 \U0001F600",
      L"\x7F\x01\x1F",
      L"=@[]",
  };
  int n = 0;
  for (const std::wstring& text : texts) {
    // Each text is also part of a value name, so names must survive the same escaping as values.
    registry::set_string(kUser, L"Software\\texts", L"value " + text, text);
    // The bracket within the key name checks that a section header does not end at its first
    // closing bracket. The text itself cannot go into the key name, since keys refuse control
    // characters.
    registry::set_string(kUser, L"Software\\texts\\[key] " + std::to_wstring(n++) + L" \u4e2d", L"", text);
  }
  const registry_tree tree = registry_tree::parse(test_support::read_file(registry::file_path()));
  // Starts again, so that the loop rebuilds the key names used for writing.
  n = 0;
  for (const std::wstring& text : texts) {
    EXPECT_EQ(tree.get_string(kUser, L"Software\\texts", L"value " + text), text);
    EXPECT_EQ(registry::get_string(kUser, L"Software\\texts\\[key] " + std::to_wstring(n++) + L" \u4e2d", L""), text);
  }
  EXPECT_EQ(registry_tree::parse(tree.write()), tree);
}

TEST(registry, key_names_with_control_characters_are_refused) {
  EXPECT_THROW(registry::set_string(kUser, L"Software\\bad\nname", L"v", L"1"), registry_error);
  EXPECT_THROW(registry::create_key(kUser, L"Software\\tab\tname"), registry_error);
  // Nothing of a refused path is stored, not even its valid first part.
  EXPECT_FALSE(registry::key_exists(kUser, L"Software"));
}

// line counts from 1, and what is a piece of the expected message, not all of it.
struct damaged_case {
  const char* text;
  int line;
  const char* what;
};

// An empty file is an error too, not an empty registry. An \x escape needs two digits, so \x4 is
// unknown, and the bytes C3 28 are not UTF-8 because 28 cannot continue the sequence that C3
// opens.
TEST(registry, a_damaged_file_is_reported_with_its_line_and_never_overwritten) {
  const damaged_case cases[] = {
      {"", 1, "empty"},
      {"velmora-registry/2\n", 1, "header"},
      {"velmora-registry/1\n\"a\"=\"b\"\n", 2, "before the first key"},
      {"velmora-registry/1\n[HKEY_LOCAL_MACHINE\\x]\n", 2, "unknown root"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a\\\\b]\n", 2, "empty key name"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"open\n", 3, "no closing quote"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"x\" tail\n", 3, "text after a value"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"\\q\"\n", 3, "unknown escape"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"\\x4\"\n", 3, "unknown escape"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"\"=\"x\"\n", 3, "empty quoted value name"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\nn=x\n", 3, "quoted text"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"n\"\"x\"\n", 3, "without '='"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"\xC3\x28\"\n", 3, "not UTF-8"},
      {"velmora-registry/1\n[HKEY_CURRENT_USER\\a\n", 2, "does not end with ']'"},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.text);
    write_registry_file(c.text);
    try {
      // Several rows have no key named a; the read must still fail, because the whole file is
      // checked and not just the part asked for.
      registry::get_string(kUser, L"a", L"n");
      ADD_FAILURE() << "no error";
    } catch (const registry_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(registry::file_path()), std::string::npos) << what;
      EXPECT_NE(what.find("line " + std::to_string(c.line) + ":"), std::string::npos) << what;
      EXPECT_NE(what.find(c.what), std::string::npos) << what;
    }
    // A write fails in the same way as a read, before it touches the file, so the damaged text is
    // still there byte for byte.
    EXPECT_THROW(registry::set_string(kUser, L"a", L"n", L"v"), registry_error);
    EXPECT_EQ(test_support::read_file(registry::file_path()), c.text);
  }
}

// Root and key names match without letter case here too, so both sections fill one key: "a" comes
// from the first and the default value from the second.
TEST(registry, a_file_written_by_hand_is_read_with_crlf_blank_lines_and_repeated_sections) {
  write_registry_file(
      "velmora-registry/1\r\n\r\n[hkey_current_user\\Soft]\r\n\"a\"=\"1\"\r\n[HKEY_CURRENT_USER\\SOFT]\r\n@=\"d\"\r\n");
  EXPECT_EQ(registry::get_string(kUser, L"Soft", L"a"), L"1");
  EXPECT_EQ(registry::get_string(kUser, L"soft", L""), L"d");
}

// All writers add to one file, so two that overlap without excluding each other would drop values.
// The exclusion must hold between threads and between processes alike; 6 writers with 20 values
// each must leave 120.
TEST(registry, writers_in_four_threads_and_two_processes_lose_nothing) {
  const std::string peer = test_support::binary_folder() + "/registry_peer";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied, because the loop changes it while the thread runs.
    threads.emplace_back([t] {
      for (int n = 0; n < 20; ++n) {
        registry::set_string(kUser, L"Software\\peers", L"t" + std::to_wstring(t) + L"_" + std::to_wstring(n),
                             std::to_wstring(n));
      }
    });
  }
  threads.emplace_back([&] { EXPECT_EQ(test_support::run_child(peer, {"pa", "20"}).exit_code, 0); });
  threads.emplace_back([&] { EXPECT_EQ(test_support::run_child(peer, {"pb", "20"}).exit_code, 0); });
  // Joined before the file is read, and before peer, which the last two threads use by reference,
  // goes away.
  for (auto& thread : threads) thread.join();
  const registry_tree tree = registry_tree::parse(test_support::read_file(registry::file_path()));
  for (const std::wstring prefix : {L"t0", L"t1", L"t2", L"t3", L"pa", L"pb"}) {
    for (int n = 0; n < 20; ++n) {
      EXPECT_EQ(tree.get_string(kUser, L"Software\\peers", prefix + L"_" + std::to_wstring(n)), std::to_wstring(n));
    }
  }
}

}  // namespace
