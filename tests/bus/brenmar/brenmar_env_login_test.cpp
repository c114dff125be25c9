// The platform environment after the start: a login, saved logins, damaged
// files, the hub slots and the list written at exit.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "bus/brenmar/brenmar_env.h"
#include "bus/brenmar/neo.h"
#include "bus/brenmar/notice_store_svc.h"
#include "bus/encypt_utls.h"
#include "common/cube_item.h"
#include "common/orvia_err.h"
#include "env_files.h"
#include "platform/context/context.h"

namespace {

namespace fs = std::filesystem;
using namespace env_test;

orvia::user_profile logged_in(int id, const std::wstring& password = L"") {
  orvia::user_profile profile;
  profile.id = id;
  profile.username = L"u" + std::to_wstring(id);
  profile.email = L"u" + std::to_wstring(id) + L"@mail.example";
  profile.create = L"2010-03-26 14:05:09";
  profile.password = password.empty() ? std::wstring() : orvia::encypt_utls().encode(password);
  return profile;
}

orvia::cube_conf::sptr cube(const std::wstring& key) {
  orvia::cube_conf::sptr entry(new orvia::cube_conf);
  entry->key = key;
  entry->version = L"1.0.0.1";
  return entry;
}

// The order matters to listeners: when env_restarted fires, the new user's folder, database and
// published store must already be in place, and check_cubes comes after it. The slots record "3"
// and "1" so that the sequence can be compared as a whole.
TEST(brenmar_env, login_fires_3_then_1_after_the_new_users_files_and_store) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  // These raw pointers are taken while the starting user is current, so they can be compared with
  // what the context publishes after the login.
  auto* old_store = boost::any_cast<orvia::notice_store_svc*>(orvia::context::get(L"notice_store_svc"));
  auto* old_theme = boost::any_cast<cube_ui::skin_theme*>(orvia::context::get(L"skin_theme"));

  std::vector<std::string> fired;
  auto store_now = [] { return boost::any_cast<orvia::notice_store_svc*>(orvia::context::get(L"notice_store_svc")); };
  // Both slots capture locals by reference, while the hub is reached through ins() by other tests
  // too. The scoped connections disconnect them when this test ends, before a later signal could
  // call into dead locals.
  boost::signals2::scoped_connection restarted = orvia::neo::ins()->env_restarted.connect([&] {
    fired.push_back("3");
    EXPECT_TRUE(fs::exists(appdata("/conf/42/user_profile.json")));
    EXPECT_TRUE(fs::exists(appdata("/data/42/notice_msg.db")));
    EXPECT_NE(store_now(), old_store);
  });
  boost::signals2::scoped_connection check = orvia::neo::ins()->check_cubes.connect([&] { fired.push_back("1"); });

  orvia::user_profile profile = logged_in(42, L"pa55");
  env.on_login_suc(&profile);
  EXPECT_EQ(fired, (std::vector<std::string>{"3", "1"}));

  const json::object user = object_in(appdata("/conf/current_user.json"));
  EXPECT_EQ(int_member(user, "id"), 42);
  EXPECT_EQ(text_member(user, "username"), L"u42");
  EXPECT_EQ(text_member(user, "password"), profile.password);  // as held: enciphered
  EXPECT_EQ(int_member(object_in(appdata("/conf/42/user_profile.json")), "id"), 42);
  EXPECT_EQ(test_support::file_mode(appdata("/conf/current_user.json")), 0600u);
  EXPECT_EQ(test_support::file_mode(appdata("/conf/42/user_profile.json")), 0600u);
  EXPECT_FALSE(fs::exists(appdata("/conf/42/main.json")));  // a login writes no main.json
  // The path follows the current user: after the login it points into conf/42 and no longer into
  // conf/1000.
  EXPECT_EQ(env.mainconfs_path(L"x.json"), env.brenmar_conf_copy().appdata_home + L"/conf/42/x.json");
  EXPECT_EQ(env.get_user_profile()->id, 42);
  // Context and environment must hand out the same object, not two equal copies.
  EXPECT_EQ(boost::any_cast<orvia::user_profile*>(orvia::context::get(L"user_profile")), env.get_user_profile().get());

  // Taken before the login, the old store and theme still work.
  boost::shared_ptr<orvia::notice_msg> notice(new orvia::notice_msg(L"cube", 1, L"title", L"text", L""));
  EXPECT_TRUE(old_store->add(notice.get()));
  // The notice is counted in the old store and not in the new one, which shows that the two users'
  // stores do not share data.
  EXPECT_EQ(old_store->get_total_cnt(orvia::notice_msg::all_notices), 1);
  EXPECT_EQ(store_now()->get_total_cnt(orvia::notice_msg::all_notices), 0);
  EXPECT_EQ(old_theme->theme_name, L"default");
  EXPECT_NE(boost::any_cast<cube_ui::skin_theme*>(orvia::context::get(L"skin_theme")), old_theme);
}

TEST(brenmar_env, login_loads_the_new_users_settings_and_cubes) {
  IN_BUILD_TREE();
  // The file must exist before the login, which is when the settings are read. Its appdata_home of
  // "/else" is there to be overruled, while pos_x of 300 must come through.
  write_text(appdata("/conf/42/main.json"),
             R"({ "auto_hide" : 1, "auto_login" : 0, "auto_start" : 0, "pos_x" : 300, "appdata_home" : "/else" })");
  // In the file an entry is named by a number, here "0"; in memory the same cube is found by its
  // own key, "clock".
  write_text(appdata("/conf/42/my_cubes.json"), " { \"0\" : " + cube(L"clock")->to_string() + " } ");
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  orvia::user_profile profile = logged_in(42);
  env.on_login_suc(&profile);
  const orvia::brenmar_conf settings = env.brenmar_conf_copy();
  EXPECT_EQ(settings.pos_x, 300);
  EXPECT_TRUE(settings.auto_hide);
  EXPECT_EQ(settings.appdata_home, wide(appdata()));  // the homes are the environment's
  EXPECT_EQ(boost::any_cast<orvia::brenmar_conf*>(orvia::context::get(L"main_conf"))->pos_x, 300);
  EXPECT_EQ(env.my_cubes_copy().cubes.count(L"clock"), 1u);
}

// An id below 1 falls back to user 1000 with blank name, email and creation time, since those
// belonged to the rejected id. The password survives, and the corrected record replaces the file
// during the start.
TEST(brenmar_env, zero_or_negative_id_in_current_user_is_reset_and_written_back) {
  IN_BUILD_TREE();
  for (const char* id : {"0", "-5"}) {
    SCOPED_TRACE(id);
    write_text(appdata("/conf/current_user.json"), std::string(R"({ "id" : )") + id +
                                                       R"(, "username" : "old", "email" : "e@x", "create" : "c", )"
                                                       R"("password" : "kept" })");
    orvia::brenmar_env env;
    env.start_init(L"velmora_brenmar", nullptr);
    const orvia::user_profile profile = env.user_profile_copy();
    EXPECT_EQ(profile.id, 1000);
    EXPECT_EQ(profile.username, L"");
    EXPECT_EQ(profile.email, L"");
    EXPECT_EQ(profile.create, L"");
    EXPECT_EQ(profile.password, L"kept");
    const json::object file = object_in(appdata("/conf/current_user.json"));
    EXPECT_EQ(int_member(file, "id"), 1000);
    EXPECT_EQ(text_member(file, "username"), L"");
    EXPECT_EQ(text_member(file, "password"), L"kept");
  }
}

TEST(brenmar_env, loader_table_of_my_cubes_files) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  // A null error_prefix means that the load must not throw. The two prefixes tell apart text that
  // cannot be parsed and parsed text with an unusable value. A missing file counts as an empty
  // list, but a file with no content is an error.
  struct load_case {
    const char* name;
    const char* content;  // null: no file
    const wchar_t* error_prefix;
    size_t cubes_after;
  };
  const std::string good_entry = cube(L"clock")->to_string();
  const std::string one = " { \"0\" : " + good_entry + " } ";
  const load_case cases[] = {
      {"missing", nullptr, nullptr, 0},
      {"good", one.c_str(), nullptr, 1},
      {"empty", "", L"load conf failed! content : ", 0},
      {"not_json", " { \"0\" : { ", L"load conf failed! content : ", 0},
      {"wrong_type", R"({ "0" : { "key" : 5, "mod_type" : 0, "pos_index" : 0, "status" : 1, "version" : "1" } })",
       L"解析json内容失败! ", 0},
      {"bad_number", R"({ "0" : { "key" : "k", "mod_type" : 0, "pos_index" : "3x", "status" : 1, "version" : "1" } })",
       L"解析json内容失败! ", 0},
  };
  const std::string file = appdata("/conf/1000/my_cubes.json");
  for (const load_case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner braces release the records lock before the reload below.
      auto records = env.lock_records();
      env.get_my_cubes()->cubes[L"stale"] = cube(L"stale");  // a load starts from an empty list
    }
    // Clears the file of the previous round; removing a file that is not there is no error.
    fs::remove(file);
    if (c.content) write_text(file, c.content);
    std::wstring error;
    try {
      env.reload_my_cubes();
    } catch (const orvia::conf_err& e) {
      error = e.msg();
    }
    if (c.error_prefix) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << platform::wide_to_utf8(error);
      EXPECT_NE(error.find(L"my_cubes.json"), std::wstring::npos) << platform::wide_to_utf8(error);
    } else {
      EXPECT_EQ(error, L"");
    }
    // After a failed load the count is 0 as well: the stale entry is gone and nothing half read
    // has been kept.
    EXPECT_EQ(env.my_cubes_copy().cubes.size(), c.cubes_after);
    EXPECT_EQ(test_support::read_file(file), c.content ? c.content : "");  // a load never writes
  }
}

// The two arrays run in parallel: the empty file fails in parsing, and "yes" for auto_hide parses
// but fails in conversion. In both cases start_init throws, yet the user file is there and the
// damaged main.json keeps its text for repair by hand.
TEST(brenmar_env, damaged_main_json_stops_the_start_after_the_user_is_written) {
  IN_BUILD_TREE();
  const char* damaged[] = {"", R"({ "auto_hide" : "yes", "auto_login" : 0, "auto_start" : 0 })"};
  const wchar_t* prefixes[] = {L"load conf failed! content : ", L"解析json内容失败! "};
  for (int n = 0; n < 2; ++n) {
    write_text(appdata("/conf/1000/main.json"), damaged[n]);
    orvia::brenmar_env env;
    try {
      env.start_init(L"velmora_brenmar", nullptr);
      ADD_FAILURE() << "no error";
    } catch (const orvia::conf_err& e) {
      EXPECT_EQ(std::wstring(e.msg()).rfind(prefixes[n], 0), 0u) << platform::wide_to_utf8(e.msg());
      EXPECT_NE(std::wstring(e.msg()).find(L"main.json"), std::wstring::npos);
    }
    EXPECT_TRUE(fs::exists(appdata("/conf/current_user.json")));
    EXPECT_EQ(env.brenmar_conf_copy().appdata_home, L"");  // the settings were not taken
    EXPECT_EQ(test_support::read_file(appdata("/conf/1000/main.json")), damaged[n]);
  }
}

TEST(brenmar_env, saved_password_file_holds_ciphertext_and_gives_the_password_back) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  orvia::user_profile profile = logged_in(42, L"pa55");
  env.on_login_suc(&profile);

  env.set_save_password(true);
  const std::string file = appdata("/conf/login_setting.json");
  // The file takes over the ciphertext the profile already holds; get_login_setting below is the
  // step that deciphers it.
  EXPECT_EQ(text_member(object_in(file), "password"), profile.password);
  EXPECT_EQ(test_support::read_file(file).find("pa55"), std::string::npos);
  EXPECT_EQ(test_support::file_mode(file), 0600u);
  orvia::user_profile read_back;
  env.get_login_setting(&read_back);
  EXPECT_EQ(read_back.password, L"pa55");
  EXPECT_EQ(read_back.id, 42);
  env.set_save_password(false);
  EXPECT_FALSE(fs::exists(file));

  EXPECT_FALSE(env.is_auto_login());
  // At this point there is no automatic login to switch off, and doing so anyway must not throw.
  EXPECT_NO_THROW(env.set_auto_login(false));
  env.set_auto_login(true);
  EXPECT_TRUE(env.is_auto_login());
  EXPECT_EQ(test_support::file_mode(appdata("/conf/auto_login.json")), 0600u);
  orvia::user_profile automatic;
  env.get_autologin_profile(&automatic);
  EXPECT_EQ(automatic.password, L"pa55");
  EXPECT_EQ(automatic.username, L"u42");

  // Without the files the profiles are left alone.
  env.set_auto_login(false);
  // User 7 never logged in here, so finding the id still 7 after both calls shows that neither
  // wrote to the profile.
  orvia::user_profile untouched = logged_in(7);
  env.get_autologin_profile(&untouched);
  env.get_login_setting(&untouched);
  EXPECT_EQ(untouched.id, 7);

  auto last = boost::shared_ptr<orvia::user_profile>(new orvia::user_profile);
  env.load_last_user(last);
  EXPECT_EQ(last->id, 42);
  // Unlike the two getters above, load_last_user hands back the password still enciphered, so a
  // caller must not treat it as plain text.
  EXPECT_EQ(last->password, profile.password);
}

// The environment reacts to hub signals once start_init has run; the test raises them directly and
// reads the resulting files.
TEST(brenmar_env, hub_slots_write_settings_and_cube_list) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  orvia::neo* hub = orvia::neo::ins();
  const std::string list = appdata("/conf/1000/my_cubes.json");

  orvia::cube_item item;
  item.key = L"clock";
  {
    auto records = env.lock_records();
    env.get_my_cubes()->cubes[L"clock"] = cube(L"clock");
    env.get_my_cubes()->cubes[L"notes"] = cube(L"notes");
  }
  // The item carries just a key, but the slot writes the whole list from memory, hence two
  // entries. The removal below also erases the cube from memory before the list is written again.
  hub->cube_installed(&item);
  EXPECT_EQ(object_in(list).size(), 2u);
  hub->cube_removed(&item);
  EXPECT_EQ(env.my_cubes_copy().cubes.count(L"clock"), 0u);
  const json::object left = object_in(list);
  ASSERT_EQ(left.size(), 1u);
  // The entry is taken through begin() so that the test does not depend on the number it is filed
  // under.
  EXPECT_EQ(text_member(boost::any_cast<json::object>(*left.begin()->second), "key"), L"notes");
  hub->cube_removed(nullptr);  // logged, nothing else

  orvia::brenmar_conf changed = env.brenmar_conf_copy();
  changed.pos_x = 77;
  hub->settings_changed(&changed);
  EXPECT_EQ(int_member(object_in(appdata("/conf/1000/main.json")), "pos_x"), 77);
  changed.pos_y = 88;
  // The direct call saves to the same main.json as the settings_changed signal.
  env.keep_brenmar_conf(&changed);
  EXPECT_EQ(int_member(object_in(appdata("/conf/1000/main.json")), "pos_y"), 88);
  // No temporary files may be left behind under conf once the saves are done.
  EXPECT_EQ(temporaries_in(appdata("/conf")), 0);
}

TEST(brenmar_env, conf_stream_saves_the_file_whole_when_released) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  const std::string file = appdata("/conf/1000/user_profile.json");
  {
    // Text put into the stream is held back until the stream is released at the closing brace, so
    // a reader cannot meet a half-written file. The file is therefore still absent inside the
    // block and complete after it.
    auto stream = env.mainconfs_wstream(L"user_profile.json");
    *stream << logged_in(1000, L"pa55").to_string();
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(int_member(object_in(file), "id"), 1000);
  EXPECT_EQ(test_support::file_mode(file), 0600u);
}

TEST(brenmar_env, write_that_cannot_replace_its_file_is_logged) {
  IN_BUILD_TREE();
  started_env started;
  // A file cannot take the place of a directory, so the save fails at its last step. The signal
  // below must still return normally, with the failure going to the log.
  fs::create_directories(appdata("/conf/1000/my_cubes.json"));  // a folder where the file goes
  orvia::cube_item item;
  orvia::neo::ins()->cube_installed(&item);
  EXPECT_TRUE(started.logged("[err: orvia::save_conf_text] : cannot write the configuration file " +
                             appdata("/conf/1000/my_cubes.json")));
}

TEST(brenmar_env, exit_writes_my_cubes_only_when_they_changed) {
  IN_BUILD_TREE();
  const std::string list = appdata("/conf/1000/my_cubes.json");
  const std::string newer = " { \"0\" : " + cube(L"newer")->to_string() + " } ";
  {
    orvia::brenmar_env reader;
    reader.start_init(L"velmora_brenmar", nullptr);
    // Written after the start, so the reader still holds the older, empty list. Saving that on
    // exit would wipe out the newer one.
    write_text(list, newer);  // another process saved a newer list
  }
  EXPECT_EQ(test_support::read_file(list), newer);
  {
    orvia::brenmar_env changer;
    changer.start_init(L"velmora_brenmar", nullptr);
    // Declared after changer and so destroyed before it: the lock is released by the time the
    // environment's destructor writes the list.
    auto records = changer.lock_records();
    changer.get_my_cubes()->cubes[L"mine"] = cube(L"mine");
  }
  const json::object saved = object_in(list);
  // The second environment loaded "newer" at its start and added "mine", so its exit writes both.
  EXPECT_EQ(saved.size(), 2u);
}

// One thread reads the user record in both supported ways, as a copy and through the published
// pointer under the lock, while this thread keeps logging users in. Mismatches are counted and
// checked after the join.
TEST(brenmar_env, records_read_during_logins_are_whole) {
  IN_BUILD_TREE();
  orvia::brenmar_env env;
  env.start_init(L"velmora_brenmar", nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const orvia::user_profile copy = env.user_profile_copy();
      // User 1000, current until the first login, has no name built from its id and is skipped. An
      // id of 42 beside the name u43 would count as torn.
      if (copy.id != 1000 && copy.username != L"u" + std::to_wstring(copy.id)) ++torn;
      // The lock is taken before the pointer is fetched and held while it is used, because a login
      // can replace the record in between.
      auto records = env.lock_records();
      auto* published = boost::any_cast<orvia::user_profile*>(orvia::context::get(L"user_profile"));
      if (published->id != 1000 && published->email != L"u" + std::to_wstring(published->id) + L"@mail.example") ++torn;
      (void)env.get_brenmar_conf()->appdata_home.size();
      (void)env.get_run_status()->release_status;
    }
  });
  for (int n = 0; n < 30; ++n) {
    // The id alternates between 42 and 43, so each login changes the user and gives the reader a
    // chance to see a mixture.
    orvia::user_profile profile = logged_in(42 + n % 2);
    env.on_login_suc(&profile);
  }
  // Must come before the join, since the reader loops until it sees the flag.
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
