// The browser's environment over archives published by the launcher's
// writer: every folder getter, what two accounts share, and the refusals.
#include "browser/tarvin_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "browser_test_env.h"
#include "common/orvia_err.h"
#include "common/str_utls.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;

// Published archives outlive a single environment object, so each test starts from cleared ones
// and publishes just what its case needs. Both paths lie below a temporary root that belongs to
// the one test.
class tarvin_env_test : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_published();
    // A non-ASCII data home with capitals: case and letters stay as given.
    appdata = root.path() + "/Data 数据";
    // This folder is named but not created, which is why the views_folder row of the getter test
    // expects no folder there.
    install = root.path() + "/Kestin 安装";
    fs::create_directories(appdata);
  }

  // Publishing comes first because init_start reads both archives. A second call publishes the
  // same values again, so two environments started here differ only in the account's username.
  void start(orvia::tarvin_env& env, const std::wstring& username = L"12345") {
    publish_conf(wide(appdata), wide(install));
    publish_user(4321);
    env.init_start(farm_account(username), nullptr);
  }

  test_support::temp_folder root;
  std::string appdata;
  std::string install;
};

// A path that does not exist gives false rather than an exception, so a row can expect absence.
// Paths with backslashes go through native_path before the file system sees them.
bool is_folder(const std::wstring& path) { return fs::is_directory(platform::native_path(path)); }

TEST_F(tarvin_env_test, getters_give_the_designed_paths_and_make_their_folders) {
  orvia::tarvin_env env;
  start(env);
  const std::wstring home = wide(appdata);
  const std::wstring back = orvia::to_backslash_path(home);
  // One getter call: its name for the failure trace, the exact text it must return, and whether
  // the folder must exist afterwards.
  struct row {
    const char* getter;
    std::wstring (orvia::tarvin_env::*get)() const;
    std::wstring expected;
    bool made;
  };
  // The separators are part of what is checked: the cookie and ie_cache folders come back with
  // backslashes, the rest with forward slashes, and each ends with its separator. User 4321
  // appears in the data and conf paths but not in the cache paths.
  const row rows[] = {
      {"views_folder", &orvia::tarvin_env::views_folder, wide(install) + L"/resources/views/qqfarm/", false},
      {"data_folder", &orvia::tarvin_env::data_folder, home + L"/data/4321/kestin/qqfarm/", true},
      {"account_folder", &orvia::tarvin_env::account_folder, home + L"/data/4321/kestin/qqfarm/qq_12345_s1/", true},
      {"http_cache_folder", &orvia::tarvin_env::http_cache_folder, home + L"/cache/kestin/http_cache/qqfarm/", true},
      {"cookies_folder", &orvia::tarvin_env::cookies_folder, back + L"\\cache\\kestin\\cookies\\qqfarm\\qq_12345_s1\\",
       true},
      {"ie_cache_folder", &orvia::tarvin_env::ie_cache_folder, back + L"\\cache\\kestin\\ie_cache\\qqfarm\\", true},
      {"flash_cookie_folder", &orvia::tarvin_env::flash_cookie_folder,
       back + L"\\cache\\kestin\\flash_cookie\\qqfarm\\qq_12345_s1\\", true},
      {"conf_folder", &orvia::tarvin_env::conf_folder, home + L"/conf/4321/kestin/", true},
  };
  // The getter runs before the folder is looked for, since the call itself has to make it.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.getter);
    EXPECT_EQ(narrow((env.*r.get)()), narrow(r.expected));
    EXPECT_EQ(is_folder(r.expected), r.made);
  }
}

// Usernames 111 and 222 change only the last path part, qq_111_s1 against qq_222_s1, so folders
// that end at the game or above it are equal.
TEST_F(tarvin_env_test, two_accounts_of_one_game_share_only_the_game_folders) {
  orvia::tarvin_env first;
  orvia::tarvin_env second;
  start(first, L"111");
  start(second, L"222");
  EXPECT_EQ(first.data_folder(), second.data_folder());
  EXPECT_EQ(first.http_cache_folder(), second.http_cache_folder());
  EXPECT_EQ(first.ie_cache_folder(), second.ie_cache_folder());
  EXPECT_EQ(first.conf_folder(), second.conf_folder());
  EXPECT_NE(first.account_folder(), second.account_folder());
  EXPECT_NE(first.cookies_folder(), second.cookies_folder());
  EXPECT_NE(first.flash_cookie_folder(), second.flash_cookie_folder());
}

TEST_F(tarvin_env_test, file_getters_make_the_folder_but_not_the_file) {
  orvia::tarvin_env env;
  start(env);
  const std::wstring conf = env.conf_file(L"qqfarm_accounts.json");
  const std::wstring db = env.account_file(L"farm.db");
  EXPECT_EQ(narrow(conf), appdata + "/conf/4321/kestin/qqfarm_accounts.json");
  EXPECT_EQ(narrow(db), appdata + "/data/4321/kestin/qqfarm/qq_12345_s1/farm.db");
  EXPECT_TRUE(fs::is_directory(appdata + "/conf/4321/kestin"));
  EXPECT_TRUE(fs::is_directory(appdata + "/data/4321/kestin/qqfarm/qq_12345_s1"));
  EXPECT_FALSE(fs::exists(narrow(conf)));
  EXPECT_FALSE(fs::exists(narrow(db)));
}

TEST_F(tarvin_env_test, init_start_binds_a_copy_of_the_account_and_reads_the_user) {
  orvia::tarvin_env env;
  orvia::game_account account = farm_account(L"12345");
  publish_conf(wide(appdata), wide(install));
  publish_user(4321);
  // Taken before the start, to show that init_start puts another account object in place instead
  // of filling this one.
  const auto before = env.account();
  env.init_start(account, nullptr);
  // Had the environment kept a reference to the caller's account, this change would show in the
  // username checked below.
  account.username = L"changed";
  EXPECT_NE(env.account(), before);
  EXPECT_EQ(env.account()->username, L"12345");
  EXPECT_EQ(env.account()->nickname, L"5bCP5piO");
  EXPECT_EQ(env.account()->password, L"enciphered");
  EXPECT_EQ(env.user_profile_ptr()->id, 4321);
  EXPECT_EQ(env.user_profile_ptr()->username, L"农场主");
  EXPECT_EQ(narrow(env.kestin_conf_ptr()->kestin_home), install);
}

// Unlike a missing conf archive, a missing user does not stop the start: the id falls back to 1000
// and goes into the data and conf paths.
TEST_F(tarvin_env_test, missing_user_profile_gives_the_anonymous_user_1000) {
  orvia::tarvin_env env;
  publish_conf(wide(appdata), wide(install));
  env.init_start(farm_account(L"12345"), nullptr);
  EXPECT_EQ(env.user_profile_ptr()->id, 1000);
  EXPECT_EQ(narrow(env.data_folder()), appdata + "/data/1000/kestin/qqfarm/");
  EXPECT_EQ(narrow(env.conf_folder()), appdata + "/conf/1000/kestin/");
}

// The user is published in both passes, so only the home can cause the refusal. After it, the
// getters throw logic_err instead of building a path.
TEST_F(tarvin_env_test, missing_conf_archive_or_empty_home_refuses_the_start_under_the_root) {
  for (const bool published : {false, true}) {
    SCOPED_TRACE(published ? "empty home" : "no archive");
    clear_published();
    if (published) publish_conf(L"", wide(install));
    publish_user(4321);
    orvia::tarvin_env env;
    EXPECT_THROW(env.init_start(farm_account(L"12345"), nullptr), orvia::brenmar_err);
    EXPECT_FALSE(env.started());
    EXPECT_THROW(env.data_folder(), orvia::logic_err);
    EXPECT_THROW(env.conf_file(L"qqfarm_accounts.json"), orvia::logic_err);
  }
  // With an empty home, "" + "/data/4321" would be a folder directly under the file system root.
  EXPECT_FALSE(fs::exists("/data/4321"));
  EXPECT_FALSE(fs::exists("/conf/4321"));
}

TEST_F(tarvin_env_test, hostile_account_fields_are_refused_with_no_folder_made) {
  // One character over the limit, the shortest length that must be refused.
  const std::wstring too_long(orvia::tarvin_env::max_account_field + 1, L'9');
  // The value with a null character needs its explicit length of 3; built from the literal alone
  // it would end after "a".
  const std::wstring hostile[] = {
      L"../../etc", L"..", L"a/b", L"a\\b", std::wstring(L"a\0b", 3), L"a\nb", L"a\x7f", std::wstring(too_long)};
  publish_conf(wide(appdata), wide(install));
  publish_user(4321);
  // Four fields with eight values each give 32 starts, each with a single bad field in an
  // otherwise ordinary account.
  for (std::wstring orvia::game_account::*field : {&orvia::game_account::isp, &orvia::game_account::game,
                                                   &orvia::game_account::service, &orvia::game_account::username}) {
    for (const auto& value : hostile) {
      SCOPED_TRACE(narrow(value));
      orvia::game_account account = farm_account(L"12345");
      account.*field = value;
      orvia::tarvin_env env;
      // Caught by hand because the message is checked too: rfind from position 0 gives 0 only when
      // the text begins with the prefix.
      try {
        env.init_start(account, nullptr);
        ADD_FAILURE() << "accepted";
      } catch (const orvia::conf_err& e) {
        EXPECT_EQ(std::wstring(e.msg()).rfind(L"解析json内容失败! ", 0), 0u);
      }
      EXPECT_FALSE(env.started());
      EXPECT_THROW(env.account_folder(), orvia::logic_err);
    }
  }
  // Checked once after the loops, so a folder left by one of the refused starts would be found
  // here.
  EXPECT_EQ(entries_below(appdata), 0);
}

TEST_F(tarvin_env_test, ordinary_account_fields_pass_the_check) {
  // The near misses of the refused values: an empty field, a dot inside a name where ".." alone is
  // refused, letters outside ASCII, and 64 characters. An empty result means no refusal.
  const std::wstring values[] = {L"", L"12345", L"qq", L"农场.账号", std::wstring(64, L'9')};
  for (const auto& value : values) {
    EXPECT_EQ(orvia::tarvin_env::account_field_refusal(L"username", value), L"") << narrow(value);
  }
}

TEST_F(tarvin_env_test, damaged_archive_refuses_the_start_with_conf_err) {
  // Written straight into the slot, past publish_conf, because the text has to be one that cannot
  // be read back as a conf.
  orvia::ipc::context::ins().set_impl(L"kestin_conf", L"22 serialization::archive 5 0 0 999 short");
  orvia::tarvin_env env;
  EXPECT_THROW(env.init_start(farm_account(L"12345"), nullptr), orvia::conf_err);
  EXPECT_FALSE(env.started());
}

}  // namespace
