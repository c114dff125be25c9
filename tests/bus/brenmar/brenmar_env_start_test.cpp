// Starting the platform environment: homes, folders, files, the published
// keys, the cloud environment and the paths of the configuration files.
#include <gtest/gtest.h>

#include <filesystem>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "bus/brenmar/notice_store_svc.h"
#include "cloud/cache_sgt_admin.h"
#include "cloud/service_provider.h"
#include "common/orvia_err.h"
#include "env_files.h"
#include "platform/context/context.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "sqlite/cpp_sqlite3_db.h"

namespace {

namespace fs = std::filesystem;
using namespace env_test;

// Reads one setting of the process-wide cache admin, so its value carries over between
// environments of the same process. The tests below meet 120 after a start outside dev, 0 after a
// dev start and 31536000 after net_offline.
int cache_expiry_s() {
  return orvia::nimbra::cache_sgt_admin::ins()->get_cache_stg(orvia::service_def::update_2_min)->expiry.load();
}

TEST(brenmar_env, start_leaves_folders_files_and_the_six_published_keys) {
  // The copy is a fresh process, so the singletons read below hold what this one start put there.
  IN_BUILD_TREE();
  started_env started;
  orvia::brenmar_env& env = started.env;

  for (const char* folder :
       {"/conf", "/conf/1000", "/modules", "/modules/icon", "/data", "/data/1000", "/cache", "/logs", "/runtime"})
    EXPECT_TRUE(fs::is_directory(appdata(folder))) << folder;

  const json::object user = object_in(appdata("/conf/current_user.json"));
  EXPECT_EQ(int_member(user, "id"), 1000);
  const json::object main = object_in(appdata("/conf/1000/main.json"));
  EXPECT_EQ(text_member(main, "appdata_home"), wide(appdata()));
  EXPECT_EQ(text_member(main, "brenmar_home"), wide(platform_home()));

  CppSQLite3DB db;
  db.open(appdata("/data/1000/notice_msg.db"));
  EXPECT_TRUE(db.table_exists("notice_msg"));

  using boost::any_cast;
  using orvia::context;
  // boost::any_cast by value throws when the stored type differs, so these lines also pin the
  // pointer type behind each key: a const or smart pointer to the same object would fail.
  EXPECT_EQ(any_cast<orvia::user_profile*>(context::get(L"user_profile")), env.get_user_profile().get());
  EXPECT_EQ(env.get_user_profile()->id, 1000);
  auto* main_conf = any_cast<orvia::brenmar_conf*>(context::get(L"main_conf"));
  EXPECT_NE(main_conf, env.get_brenmar_conf());  // the record, not the settings copy
  EXPECT_EQ(main_conf->appdata_home, wide(appdata()));
  EXPECT_EQ(env.get_brenmar_conf()->brenmar_home, wide(platform_home()));
  auto* theme = any_cast<cube_ui::skin_theme*>(context::get(L"skin_theme"));
  EXPECT_EQ(theme->theme_name, L"default");
  EXPECT_EQ(theme->theme_folder, wide(platform_home("/resources/themes/")));
  // This list and the run status are the environment's own objects, unlike main_conf, so readers
  // of the context see changes made through the getters.
  EXPECT_EQ(any_cast<orvia::cube_list_conf*>(context::get(L"my_cubes_conf")), env.get_my_cubes());
  EXPECT_EQ(any_cast<orvia::run_status*>(context::get(L"run_status")), env.get_run_status());
  auto* store = any_cast<orvia::notice_store_svc*>(context::get(L"notice_store_svc"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get_total_cnt(orvia::notice_msg::all_notices), 0);

  EXPECT_TRUE(env.get_run_status()->on_line);
  EXPECT_EQ(env.get_run_status()->release_status, 2);  // no env.dat: release
  EXPECT_EQ(env.get_cur_env(), L"");
  EXPECT_EQ(env.get_sys_type(), L"velmora");
  EXPECT_TRUE(env.need_login());
  EXPECT_EQ(env.world_name(), L"velmora_brenmar");
  EXPECT_EQ(env.get_log_path(), wide(appdata("/logs/")));
  EXPECT_EQ(cache_expiry_s(), 120);  // enabled outside dev
  EXPECT_EQ(orvia::nimbra::cache_sgt_admin::ins()->get_cache_stg(orvia::service_def::update_2_min)->cache_path,
            wide(appdata("/cache/")));
  EXPECT_EQ(orvia::nimbra::service_provider::ins()->svc_addr(),
            platform::setting("service_release_base") + "/svc.php?__echo=json");
  EXPECT_TRUE(started.logged("[dbg: orvia::conf_admin_impl::set_exe_run_env] : 当前是否是编译环境:1"));
  EXPECT_TRUE(started.logged("初始化数据库完成 : path=" + appdata("/data/1000/notice_msg.db")));
}

TEST(brenmar_env, build_tree_test_takes_backslashes_and_doubled_separators) {
  // For a folder /tmp/a the callback returns \tmp\a with two more backslashes behind it. The start
  // has to recognise the same folder, and the home it derives must equal the plainly spelled path.
  IN_BUILD_TREE([](const std::string& folder) {
    std::string spelled = folder + "//";
    for (char& c : spelled)
      if (c == '/') c = '\\';
    return spelled;
  });
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  EXPECT_EQ(env.brenmar_conf_copy().appdata_home, wide(appdata()));
  EXPECT_TRUE(fs::exists(appdata("/conf/current_user.json")));
}

// Without a build tree copy the test runs in the test program itself, and the variable names a
// folder that program does not lie in. The data home then falls back to the common folder, and the
// platform home is the program's own folder.
TEST(brenmar_env, program_outside_the_build_tree_uses_the_common_data_folder) {
  test_support::temp_folder elsewhere;
  ::setenv("VELMORA_SPACE", elsewhere.path().c_str(), 1);
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  ::unsetenv("VELMORA_SPACE");
  // The variable is unset before the checks so that later tests in this process do not inherit it;
  // the checks need only what start_init stored.
  EXPECT_EQ(env.brenmar_conf_copy().appdata_home, platform::common_appdata_folder() + L"/velmora");
  EXPECT_EQ(env.brenmar_conf_copy().brenmar_home, wide(test_support::binary_folder()));
  EXPECT_TRUE(
      fs::exists(platform::native_path(platform::common_appdata_folder() + L"/velmora/conf/current_user.json")));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Each case starts a new environment on the same tree. The exact words alpha and dev give status 1
// and 0; DEV is kept as the current word but counts as release, status 2. Text after the first
// word and blanks around it are dropped.
TEST(brenmar_env, env_dat_first_word_selects_the_environment_exactly) {
  IN_BUILD_TREE();
  struct env_case {
    const char* content;  // null: no env.dat
    const wchar_t* word;
    int status;
    const char* base;
  };
  // dev comes last: it disables the process's reply cache for good.
  const env_case cases[] = {
      {nullptr, L"", 2, "service_release_base"},
      {"alpha foo\n", L"alpha", 1, "service_alpha_base"},
      {"DEV", L"DEV", 2, "service_release_base"},
      {"  dev\r\n", L"dev", 0, "service_dev_base"},
  };
  const std::string env_dat = platform_home("/resources/env.dat");
  for (const env_case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no env.dat");
    // The file is not removed between cases, so the case without env.dat has to stay first.
    if (c.content) write_text(env_dat, c.content);
    orvia::brenmar_env env;
    env.start_init(L"velmora_brenmar", nullptr);
    EXPECT_EQ(env.get_cur_env(), c.word);
    EXPECT_EQ(env.get_run_status()->release_status, c.status);
    EXPECT_EQ(orvia::nimbra::service_provider::ins()->svc_addr(), platform::setting(c.base) + "/svc.php?__echo=json");
    EXPECT_EQ(cache_expiry_s(), c.status == 0 ? 0 : 120);
    // Outside dev the permission depends on the account running the test, so the expected value is
    // worked out from the user name.
    EXPECT_EQ(env.can_post2nimbra(), c.status == 0 || platform::user_name() == L"cube");
  }
}

TEST(brenmar_env, update_env_is_case_sensitive_and_offline_keeps_post_permission) {
  IN_BUILD_TREE();
  started_env started;
  orvia::brenmar_env& env = started.env;
  // The word is stored as given even when it selects nothing: Dev leaves status 2, where dev in
  // env.dat gives 0.
  env.update_brenmar_env(L"Dev");
  EXPECT_EQ(env.get_run_status()->release_status, 2);
  EXPECT_EQ(env.get_cur_env(), L"Dev");
  env.update_brenmar_env(L"alpha");
  EXPECT_EQ(env.run_status_copy().release_status, 1);
  EXPECT_EQ(cache_expiry_s(), 120);  // the cache is left as it was

  const bool may_post = env.can_post2nimbra();
  env.net_offline();
  EXPECT_FALSE(env.get_run_status()->on_line);
  EXPECT_EQ(env.can_post2nimbra(), may_post);
  // 365 days of 86400 s: going offline lengthens the expiry from the 120 s checked above to a
  // year.
  EXPECT_EQ(cache_expiry_s(), 31536000);
  EXPECT_TRUE(started.logged("[err: orvia::conf_admin_impl::net_offline] : 云端服务不可使用！"));
}

TEST(brenmar_env, system_conf_decides_type_and_login) {
  IN_BUILD_TREE();
  write_text(appdata("/conf/system_conf.json"), R"({ "need_login" : 0, "sys_type" : "drassel" })");
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  EXPECT_EQ(env.get_sys_type(), L"drassel");
  EXPECT_FALSE(env.need_login());
  // This file has no need_login, and the result is true, not the 0 read before: a start goes back
  // to the defaults instead of keeping old values. Drassel with a capital does not match, so the
  // type becomes velmora.
  write_text(appdata("/conf/system_conf.json"), R"({ "sys_type" : "Drassel" })");
  env.start_init(L"velmora_brenmar", nullptr);
  EXPECT_EQ(env.get_sys_type(), L"velmora");
  EXPECT_TRUE(env.need_login());
}

// A slot connected twice would run twice for one signal, so a repeated start must leave the counts
// at 1. Code may still hold pointers taken from the context earlier; hence main_conf keeps its
// address, and the old theme stays alive after a new one is published.
TEST(brenmar_env, second_start_connects_each_hub_slot_once_and_keeps_published_records) {
  IN_BUILD_TREE();
  orvia::neo* hub = orvia::neo::ins();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  auto* main_conf = boost::any_cast<orvia::brenmar_conf*>(orvia::context::get(L"main_conf"));
  auto* first_theme = boost::any_cast<cube_ui::skin_theme*>(orvia::context::get(L"skin_theme"));
  env.start_init(L"velmora_brenmar", nullptr);
  EXPECT_EQ(hub->settings_changed.num_slots(), 1u);
  EXPECT_EQ(hub->cube_removed.num_slots(), 1u);
  EXPECT_EQ(hub->cube_installed.num_slots(), 1u);
  EXPECT_EQ(boost::any_cast<orvia::brenmar_conf*>(orvia::context::get(L"main_conf")), main_conf);
  EXPECT_EQ(boost::any_cast<orvia::user_profile*>(orvia::context::get(L"user_profile")), env.get_user_profile().get());
  EXPECT_NE(boost::any_cast<cube_ui::skin_theme*>(orvia::context::get(L"skin_theme")), first_theme);
  EXPECT_EQ(first_theme->theme_name, L"default");  // replaced, still alive
}

// The hub outlives the environment, so a slot left behind would be called on a destroyed object at
// the next signal.
TEST(brenmar_env, slots_are_gone_with_the_environment) {
  orvia::neo* hub = orvia::neo::ins();
  {
    orvia::brenmar_env env;
    env.start_init(L"velmora_brenmar", nullptr);
    EXPECT_EQ(hub->cube_installed.num_slots(), 1u);
  }
  EXPECT_EQ(hub->cube_installed.num_slots(), 0u);
}

TEST(brenmar_env, conf_paths_are_built_with_slashes_and_their_folders_made) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  const std::wstring home = env.brenmar_conf_copy().appdata_home;
  EXPECT_EQ(env.mainconfs_path(L"main.json"), home + L"/conf/1000/main.json");
  EXPECT_EQ(env.rootconfs_path(L"auto_login.json"), home + L"/conf/auto_login.json");
  EXPECT_EQ(env.cubeconfs_path(L"weather", L"city.json"), home + L"/conf/1000/weather/city.json");
  EXPECT_TRUE(fs::is_directory(appdata("/conf/1000/weather")));
  EXPECT_EQ(env.get_notice_db_path(), wide(appdata("/data/1000/notice_msg.db")));
  // Removing the folder after the start shows that mainconfs_path makes it when called, not just
  // once at the start.
  fs::remove_all(appdata("/conf/1000"));
  env.mainconfs_path(L"my_cubes.json");
  EXPECT_TRUE(fs::is_directory(appdata("/conf/1000")));
}

// Both names are checked before a folder is made, so a bad second name leaves no folder ok behind.
// Unchecked, ../../etc would climb from conf/1000 to etc in the data home, the place looked at
// last. Two dots are refused even inside a name, as in x..json.
TEST(brenmar_env, cube_conf_names_from_the_cloud_stay_inside_the_user_folder) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  const std::pair<const wchar_t*, const wchar_t*> refused[] = {
      {L"..", L"x.json"}, {L"ok", L".."}, {L"../../etc", L"x"}, {L"a/b", L"x"}, {L"ok", L"a\\b"}, {L"ok", L"x..json"},
  };
  for (const auto& names : refused) {
    EXPECT_THROW(env.cubeconfs_path(names.first, names.second), orvia::brenmar_err)
        << platform::wide_to_utf8(names.first) << " " << platform::wide_to_utf8(names.second);
  }
  EXPECT_FALSE(fs::exists(appdata("/conf/1000/ok")));
  EXPECT_FALSE(fs::exists(appdata("/etc")));
}

// Before start_init there is no data home to put in front, so a path would begin at /conf.
// on_login_suc is refused too, as it writes current_user.json there.
TEST(brenmar_env, paths_before_the_start_are_refused_not_made_at_the_disk_root) {
  orvia::brenmar_env env;
  EXPECT_THROW(env.rootconfs_path(L"current_user.json"), orvia::logic_err);
  EXPECT_THROW(env.mainconfs_path(L"main.json"), orvia::logic_err);
  EXPECT_THROW(env.get_notice_db_path(), orvia::logic_err);
  orvia::user_profile profile;
  profile.id = 42;
  EXPECT_THROW(env.on_login_suc(&profile), orvia::logic_err);
}

TEST(brenmar_env, ins_is_one_environment) {
  EXPECT_EQ(orvia::brenmar_env::ins(), orvia::brenmar_env::ins());
  EXPECT_NE(orvia::brenmar_env::ins(), nullptr);
}

TEST(brenmar_env, main_version_of_a_program_without_version_block_is_none) {
  orvia::brenmar_env env;
  EXPECT_EQ(env.get_main_version(), L"none");
}

}  // namespace
