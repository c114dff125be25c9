// Starting the assistant environment: homes, folders, files, the published
// keys, the cloud environment, damaged files and the paths of its files.
#include <gtest/gtest.h>

#include <filesystem>

#include "bus/kestin/notice_store_svc.h"
#include "cloud/cache_sgt_admin.h"
#include "cloud/service_provider.h"
#include "common/orvia_err.h"
#include "common/skin_theme.h"
#include "kestin_env_files.h"
#include "platform/context/context.h"
#include "platform/context/ipc_context.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "sqlite/cpp_sqlite3_db.h"

namespace {

namespace fs = std::filesystem;
using namespace env_test;
using boost::any_cast;
using orvia::context;

// The text of the conf_err that ends the start of `env` ("" when it starts).
std::wstring start_error(orvia::kestin_env& env) {
  // Catches conf_err alone. An exception of another type passes through and fails the calling
  // test, which is how a raw cast error would be noticed.
  try {
    env.start_init(L"kestin", nullptr);
  } catch (const orvia::conf_err& e) {
    return e.msg();
  }
  return L"";
}

int cache_expiry_s() {
  // The cache settings belong to the process, not to an environment, so this gives what the latest
  // start or net_offline left there.
  return orvia::nimbra::cache_sgt_admin::ins()->get_cache_stg(orvia::service_def::update_2_min)->expiry.load();
}

// Begins with no user file. The start then makes user 1000, and that id names the folders under
// conf and data, so a wrong default would show in the paths as well.
TEST(kestin_env, start_leaves_folders_files_and_the_five_published_keys) {
  IN_KESTIN_TREE();
  started_env started;
  orvia::kestin_env& env = started.env;

  for (const char* folder :
       {"/conf", "/conf/1000", "/conf/1000/kestin", "/data", "/data/1000/kestin", "/cache", "/logs", "/runtime"})
    EXPECT_TRUE(fs::is_directory(appdata(folder))) << folder;
  const json::object user = object_in(appdata("/conf/current_user.json"));
  EXPECT_EQ(int_member(user, "id"), 1000);
  // The file holds the user's password, so its owner alone may read and write it.
  EXPECT_EQ(test_support::file_mode(appdata("/conf/current_user.json")), 0600u);
  const json::object main = object_in(appdata("/conf/1000/kestin/main.json"));
  EXPECT_EQ(text_member(main, "appdata_home"), wide(appdata()));
  EXPECT_EQ(text_member(main, "kestin_home"), wide(kestin_home()));

  // A second connection to the file shows that the table is on disk, not just known to the running
  // store.
  CppSQLite3DB db;
  db.open(appdata("/data/1000/kestin/notice_msg.db"));
  EXPECT_TRUE(db.table_exists("notice_msg"));

  // The context hands out plain pointers to objects that the environment holds. any_cast needs the
  // exact pointer type and throws on another one, so these lines fix the published types too.
  EXPECT_EQ(any_cast<orvia::user_profile*>(context::get(L"user_profile")), env.get_user_profile().get());
  EXPECT_EQ(env.get_user_profile()->id, 1000);
  auto* main_conf = any_cast<orvia::kestin_conf*>(context::get(L"main_conf"));
  // Two objects with equal values: other code reads the published record, while set_kestin_conf
  // changes the other one.
  EXPECT_NE(main_conf, env.get_kestin_conf());  // the record, not the settings copy
  EXPECT_EQ(main_conf->appdata_home, wide(appdata()));
  EXPECT_EQ(env.get_kestin_conf()->kestin_home, wide(kestin_home()));
  auto* theme = any_cast<cube_ui::skin_theme*>(context::get(L"skin_theme"));
  EXPECT_EQ(theme->theme_name, L"kestin");
  EXPECT_EQ(theme->theme_folder, wide(kestin_home("/resources/themes/")));
  EXPECT_EQ(any_cast<orvia::run_status*>(context::get(L"run_status")), env.get_run_status());
  auto* store = any_cast<orvia::notice_store_svc*>(context::get(L"notice_store_svc"));
  // Stops here on null, because the next line calls through the pointer.
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get_total_cnt(orvia::notice_msg::all_notices), 0);

  EXPECT_TRUE(env.get_run_status()->on_line);
  EXPECT_EQ(env.world_name(), L"kestin");
  EXPECT_EQ(env.get_log_path(), wide(appdata("/logs/")));
  EXPECT_EQ(orvia::nimbra::cache_sgt_admin::ins()->get_cache_stg(orvia::service_def::update_2_min)->cache_path,
            wide(appdata("/cache/")));
  EXPECT_EQ(env.get_main_version(), L"none");  // the test binary carries no version block
}

// The word is kept as written, while the choice compares it exactly. "Dev" is reported as "Dev"
// yet runs as release (2), and "\t dev\r\n" is trimmed to "dev" and selects 0. A missing file
// gives an empty word and release.
TEST(kestin_env, env_dat_first_word_selects_the_environment_exactly) {
  IN_KESTIN_TREE();
  struct env_case {
    const char* content;  // null: no env.dat
    const wchar_t* word;
    int status;
    // The name of a setting, not an address; the expected service address is built from its value.
    const char* base;
  };
  // dev comes last: it disables the process's reply cache for good.
  const env_case cases[] = {
      {nullptr, L"", 2, "service_release_base"},
      {"alpha x\n", L"alpha", 1, "service_alpha_base"},
      {"Dev", L"Dev", 2, "service_release_base"},
      {"\t dev\r\n", L"dev", 0, "service_dev_base"},
  };
  const std::string env_dat = kestin_home("/resources/env.dat");
  for (const env_case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no env.dat");
    // Nothing removes env.dat between the cases, so the one without a file has to stay first.
    if (c.content) write_text(env_dat, c.content);
    orvia::kestin_env env;
    env.start_init(L"kestin", nullptr);
    EXPECT_EQ(env.get_cur_env(), c.word);
    EXPECT_EQ(env.get_run_status()->release_status, c.status);
    // The provider is shared by the process, so each start must point it at its own environment
    // again.
    EXPECT_EQ(orvia::nimbra::service_provider::ins()->svc_addr(), platform::setting(c.base) + "/svc.php?__echo=json");
    // The setting for two minutes is 120 seconds; dev turns it to 0.
    EXPECT_EQ(cache_expiry_s(), c.status == 0 ? 0 : 120);
  }
}

TEST(kestin_env, program_outside_the_build_tree_uses_the_common_data_folder) {
  // VELMORA_SPACE names a folder that does not contain the test binary, so the program is taken as
  // running outside a build tree. The folder must still be empty at the end, which shows that the
  // start wrote nothing there.
  test_support::temp_folder elsewhere;
  ::setenv("VELMORA_SPACE", elsewhere.path().c_str(), 1);
  orvia::kestin_env env;
  env.start_init(L"kestin", nullptr);
  ::unsetenv("VELMORA_SPACE");
  EXPECT_EQ(env.get_kestin_conf()->appdata_home, platform::common_appdata_folder() + L"/velmora");
  EXPECT_EQ(env.get_kestin_conf()->kestin_home, wide(test_support::binary_folder()));
  EXPECT_TRUE(
      fs::exists(platform::native_path(platform::common_appdata_folder() + L"/velmora/conf/1000/kestin/main.json")));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// The installed data home: the files written, the archive handed to the
// browsers and the texts naming a file use "/" only; a main.json that an
// older run stored with "\\" is read as before and written back with "/".
TEST(kestin_env, installed_paths_written_and_shown_use_slashes_and_stored_backslashes_still_read) {
  // The starts below share this one home. Each finds the main.json that the step before it left,
  // so their order matters.
  const std::string home = platform::native_path(platform::common_appdata_folder()) + "/velmora";
  const std::string main_json = home + "/conf/1000/kestin/main.json";
  {
    orvia::kestin_env env;
    env.start_init(L"kestin", nullptr);
    EXPECT_EQ(env.get_kestin_conf()->appdata_home, wide(home));
    EXPECT_EQ(env.mainconfs_path(L"main.json"), wide(main_json));
    EXPECT_EQ(env.rootconfs_path(L"current_user.json"), wide(home + "/conf/current_user.json"));
    // The archive is read as raw text, so a backslash in either home would be found.
    std::wstring archive;
    ASSERT_TRUE(orvia::ipc::context::ins().get_impl(L"kestin_conf", archive));
    EXPECT_EQ(archive.find(L'\\'), std::wstring::npos) << platform::wide_to_utf8(archive);
  }
  const std::string stored = test_support::read_file(main_json);
  EXPECT_EQ(text_member(object_in(main_json), "appdata_home"), wide(home));
  EXPECT_EQ(stored.find('\\'), std::string::npos) << stored;

  // In a raw string the backslashes stay as typed, so the file holds "\\velmora", which JSON reads
  // as one backslash and the name. The stored home is thus the usual one with a different
  // separator.
  write_text(main_json, R"({ "appdata_home" : ")" + platform::native_path(platform::common_appdata_folder()) +
                            R"(\\velmora", "kestin_home" : "C:\\Velmora\\kestin" })");
  {
    orvia::kestin_env env;
    EXPECT_EQ(start_error(env), L"");
    EXPECT_EQ(env.get_kestin_conf()->appdata_home, wide(home));
  }
  // The start saves main.json again, which replaces the separators on disk as well as in memory.
  EXPECT_EQ(text_member(object_in(main_json), "appdata_home"), wide(home));
  EXPECT_EQ(test_support::read_file(main_json).find('\\'), std::string::npos) << test_support::read_file(main_json);

  write_text(main_json, "not json at all");
  orvia::kestin_env damaged;
  // The whole message is compared: the path in it must have forward slashes, and no part of the
  // damaged content may follow it.
  EXPECT_EQ(start_error(damaged), L"load conf failed! content : " + wide(main_json));
}

// An id below 1 resets the user to 1000 and empties the name, email and creation time, but keeps
// the password. The checks cover both the profile in memory and the file.
TEST(kestin_env, zero_or_negative_id_in_current_user_is_reset_and_written_back) {
  IN_KESTIN_TREE();
  for (const char* id : {"0", "-5"}) {
    SCOPED_TRACE(id);
    // Written again for each id, since the start before it has put 1000 into the file.
    write_text(appdata("/conf/current_user.json"), std::string(R"({ "id" : )") + id +
                                                       R"(, "username" : "old", "email" : "e@x", "create" : "c", )"
                                                       R"("password" : "kept" })");
    orvia::kestin_env env;
    env.start_init(L"kestin", nullptr);
    const orvia::user_profile profile = *env.get_user_profile();
    EXPECT_EQ(profile.id, 1000);
    // Joined together, the three texts are empty just when each of them is.
    EXPECT_EQ(profile.username + profile.email + profile.create, L"");
    EXPECT_EQ(profile.password, L"kept");
    const json::object file = object_in(appdata("/conf/current_user.json"));
    EXPECT_EQ(int_member(file, "id"), 1000);
    EXPECT_EQ(text_member(file, "username"), L"");
    EXPECT_EQ(text_member(file, "password"), L"kept");
  }
}

TEST(kestin_env, main_json_homes_are_replaced_and_the_file_rewritten) {
  IN_KESTIN_TREE();
  // Neither folder is the real one. The start works the homes out itself and overrides what the
  // file says, so a copied or moved main.json cannot send it elsewhere.
  write_text(appdata("/conf/1000/kestin/main.json"), R"({ "appdata_home" : "/else", "kestin_home" : "/other" })");
  orvia::kestin_env env;
  env.start_init(L"kestin", nullptr);
  const json::object main = object_in(appdata("/conf/1000/kestin/main.json"));
  EXPECT_EQ(text_member(main, "appdata_home"), wide(appdata()));
  EXPECT_EQ(text_member(main, "kestin_home"), wide(kestin_home()));
  // No temporary file of a save is left behind.
  EXPECT_EQ(temporaries_in(appdata("/conf")), 0);
}

// A main.json that cannot be read ends the start instead of being replaced by defaults.
TEST(kestin_env, damaged_main_json_stops_the_start_with_conf_err_naming_the_file) {
  IN_KESTIN_TREE();
  struct damage {
    const char* content;
    const wchar_t* prefix;
  };
  // The first three contents are not a whole JSON object: nothing, a missing brace, an array. The
  // last one parses but has a number where text is expected, so it fails later, while its members
  // are taken, and has another prefix.
  const damage cases[] = {
      {"", L"load conf failed! content : "},
      {"{ \"appdata_home\" : \"secret-looking text\" ", L"load conf failed! content : "},
      {"[1, 2]", L"load conf failed! content : "},
      {R"({ "appdata_home" : 5 })", L"解析json内容失败! "},
  };
  const std::string file = appdata("/conf/1000/kestin/main.json");
  for (const damage& c : cases) {
    SCOPED_TRACE(c.content);
    write_text(file, c.content);
    orvia::kestin_env env;
    const std::wstring message = start_error(env);
    // rfind from position 0 can match there alone, so this is a "starts with" test.
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << platform::wide_to_utf8(message);
    EXPECT_NE(message.find(L"main.json"), std::wstring::npos);
    EXPECT_EQ(message.find(L"secret-looking"), std::wstring::npos);  // the file's name, never its content
    EXPECT_TRUE(fs::exists(appdata("/conf/current_user.json")));     // the user came first
    EXPECT_EQ(env.get_kestin_conf()->appdata_home, L"");             // the settings were not taken
    // The damaged file is left exactly as it was found.
    EXPECT_EQ(test_support::read_file(file), c.content);
  }
}

// The id is text that begins with digits, so a lenient conversion would accept it as 12. The
// failed conversion has to come out as conf_err, naming the file but not repeating the password in
// it.
TEST(kestin_env, current_user_with_a_non_numeric_id_text_is_conf_err_not_a_cast_error) {
  IN_KESTIN_TREE();
  const std::string file = appdata("/conf/current_user.json");
  write_text(file, R"({ "id" : "12x", "username" : "u", "password" : "kept" })");
  orvia::kestin_env env;
  const std::wstring message = start_error(env);
  EXPECT_EQ(message.rfind(L"解析json内容失败! ", 0), 0u) << platform::wide_to_utf8(message);
  EXPECT_NE(message.find(L"current_user.json"), std::wstring::npos);
  EXPECT_EQ(message.find(L"kept"), std::wstring::npos);
  EXPECT_FALSE(fs::exists(appdata("/conf/1000/kestin/main.json")));  // the start ended at the user
}

// The copy takes the new homes, while the published record, main.json and the log path keep those
// of the start.
TEST(kestin_env, set_kestin_conf_changes_only_the_copy) {
  IN_KESTIN_TREE();
  orvia::kestin_env env;
  env.start_init(L"kestin", nullptr);
  orvia::kestin_conf other;
  other.appdata_home = L"/new/data";
  other.kestin_home = L"/new/home";
  env.set_kestin_conf(other);
  EXPECT_EQ(env.get_kestin_conf()->appdata_home, L"/new/data");
  EXPECT_EQ(env.get_kestin_conf()->kestin_home, L"/new/home");
  EXPECT_EQ(any_cast<orvia::kestin_conf*>(context::get(L"main_conf"))->appdata_home, wide(appdata()));
  EXPECT_EQ(text_member(object_in(appdata("/conf/1000/kestin/main.json")), "appdata_home"), wide(appdata()));
  EXPECT_EQ(env.get_log_path(), wide(appdata("/logs/")));
}

TEST(kestin_env, conf_paths_are_built_with_slashes_and_their_folders_made) {
  IN_KESTIN_TREE();
  orvia::kestin_env env;
  env.start_init(L"kestin", nullptr);
  const std::wstring home = env.get_kestin_conf()->appdata_home;
  // Removed after the start, so the folder found below must have been made by mainconfs_path
  // itself.
  fs::remove_all(appdata("/conf/1000"));
  EXPECT_EQ(env.mainconfs_path(L"main.json"), home + L"/conf/1000/kestin/main.json");
  EXPECT_TRUE(fs::is_directory(appdata("/conf/1000/kestin")));
  EXPECT_EQ(env.rootconfs_path(L"current_user.json"), home + L"/conf/current_user.json");
  {
    // The text is held until the stream is released at the end of this block. A reader therefore
    // finds no half-written file, and code that needs the file must let the stream go first.
    auto stream = env.mainconfs_wstream(L"accounts.json");
    *stream << "{ \"a\" : 1 }";
    EXPECT_FALSE(fs::exists(appdata("/conf/1000/kestin/accounts.json")));  // saved whole when released
  }
  EXPECT_EQ(int_member(object_in(appdata("/conf/1000/kestin/accounts.json")), "a"), 1);
}

// Before the start the data home is empty, so a joined path would be "/conf/..." at the root of
// the disk. The path methods throw; the two clearing methods must merely return without throwing.
TEST(kestin_env, paths_before_the_start_are_refused_not_made_at_the_disk_root) {
  orvia::kestin_env env;
  EXPECT_THROW(env.rootconfs_path(L"current_user.json"), orvia::logic_err);
  EXPECT_THROW(env.mainconfs_path(L"main.json"), orvia::logic_err);
  EXPECT_NO_THROW(env.clear_cache());
  EXPECT_NO_THROW(env.clear_cookie());
}

TEST(kestin_env, offline_clears_the_online_flag_logs_and_keeps_replies) {
  IN_KESTIN_TREE();
  started_env started;
  started.env.net_offline();
  EXPECT_FALSE(started.env.get_run_status()->on_line);
  // 365 days of 86400 seconds, in place of the usual 120: with the service gone, stored replies
  // have to last.
  EXPECT_EQ(cache_expiry_s(), 31536000);
  EXPECT_TRUE(started.logged("[err: orvia::conf_admin_impl::net_offline] : 云端服务不可使用！"));
}

TEST(kestin_env, ins_is_one_environment) {
  // Two calls must give the same address, and the line below rules out that both are null.
  EXPECT_EQ(orvia::kestin_env::ins(), orvia::kestin_env::ins());
  EXPECT_NE(orvia::kestin_env::ins(), nullptr);
}

}  // namespace
