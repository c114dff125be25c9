// The cube service agent against a local catalogue: the comparison with the
// installed cubes, the list types, the key-version cache and the entries
// whose key or version is unsafe.
#include "core/cube/cube_svc_agent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/cube/cube_compare.h"
#include "tests/core/cube/cube_agent_test_env.h"

namespace {

using cube_test::agent_test;
using cube_test::listed_cube;
using cube_test::main_log_lines;
using orvia::cube_item;
using orvia::nimbra::cube_svc;

// Builds an entry as the catalogue would list it, leaving install_state and local_icon_path for
// compare_cubes to fill in. Some tests also use it as an old entry that a call must clear from its
// output list.
cube_item::sptr catalogue_entry(int id, std::wstring key, std::wstring version, std::string icon_url) {
  auto item = boost::make_shared<cube_item>();
  item->id = id;
  item->key = std::move(key);
  item->version = std::move(version);
  item->icon_url = platform::utf8_to_wide(icon_url);
  return item;
}

// The debug line expected for one entry: id 102 with " old" gives "[dbg: orvia::compare_cubes] :
// 102 old".
std::string log_text(int id, const char* text) { return "[dbg: orvia::compare_cubes] : " + std::to_string(id) + text; }

// The state is 0 when the installed version is the same or newer, 1 when it is older and 2 when
// the cube is not installed. Compared as text, "1.0.9" would come after "1.0.10" because '9' is
// greater than '1'; compared by number, 9 is below 10 and the state is 1.
TEST_F(agent_test, listed_and_installed_versions_compare_as_numbers) {
  cloud.server.route("/icons/Abc.jpg", test_support::http_reply::text(200, "icon"));
  const struct {
    const char* name;
    const wchar_t* installed;  // null: not installed
    const wchar_t* listed;
    int install_state;
  } cases[] = {
      {"equal", L"1.0", L"1.0", 0},
      {"1.0.9 installed, 1.0.10 listed", L"1.0.9", L"1.0.10", 1},
      {"1.10 installed, 1.9 listed", L"1.10", L"1.9", 0},
      {"1.9 installed, 1.10 listed", L"1.9", L"1.10", 1},
      {"newer installed", L"2.0", L"1.0", 0},
      {"not installed", nullptr, L"1.2", 2},
  };
  // Every row takes the next id, starting at 101, so its log lines carry a number of their own.
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the fixture, so the installed cubes and the log are emptied before each one;
    // otherwise the "not installed" row would still see the cube of the row before.
    installed.clear();
    main_log_lines().clear();
    if (c.installed) install(L"Abc", c.installed);
    cube_item::sptr_vector_t catalogue{catalogue_entry(++id, L"Abc", c.listed, icon_url("Abc.jpg"))};
    const cube_item::sptr_vector_t compared = orvia::compare_cubes(installed, catalogue);
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_EQ(compared[0], catalogue[0]);  // the same entry object, marked in place
    EXPECT_EQ(compared[0]->install_state, c.install_state);
    // The icon path follows the listed version, not the installed one: with 1.0.9 installed and
    // 1.0.10 listed it ends in "Abc-1.0.10.jpg".
    EXPECT_EQ(compared[0]->local_icon_path,
              L"file://" + platform::utf8_to_wide(icon_folder()) + L"Abc-" + c.listed + L".jpg");
    EXPECT_EQ(cube_test::logged(log_text(id, " installed ")), c.installed != nullptr);
    EXPECT_EQ(cube_test::logged(log_text(id, " old")), c.install_state == 1);
  }
}

TEST_F(agent_test, list_cubes_sends_type_1_for_its_filters_and_filters_by_install_state) {
  list({{1, "Alpha", "1.0", icon_url("a.jpg")},
        {2, "Beta", "2.0.10", icon_url("b.jpg")},
        {3, "Gamma", "1.0", icon_url("c.jpg")}});
  // Alpha is up to date, Beta is behind (2.0.9 against 2.0.10) and Gamma is not installed, so each
  // install state occurs once.
  install(L"Alpha", L"1.0");
  install(L"Beta", L"2.0.9");
  const auto agent = make_agent();
  // Types 1, 10 and 20 are filters applied after the reply: not installed, installed (outdated
  // ones included) and everything. All three ask the catalogue for type 1. Type 5 is sent as it is
  // and its list comes back unfiltered.
  const struct {
    int type;
    const char* sent;
    std::vector<std::wstring> keys;
  } cases[] = {
      {1, "1", {L"Gamma"}},
      {10, "1", {L"Alpha", L"Beta"}},
      {20, "1", {L"Alpha", L"Beta", L"Gamma"}},
      {5, "5", {L"Alpha", L"Beta", L"Gamma"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The list starts with a foreign entry, so a call that appended instead of replacing would
    // show it among the keys.
    cube_item::sptr_vector_t out{catalogue_entry(9, L"left over", L"1", "")};
    std::string err;
    EXPECT_EQ(agent->list_cubes(static_cast<cube_svc::cube_type>(c.type), out, err), 1);
    EXPECT_EQ(last_list_type(), c.sent);
    EXPECT_EQ(cube_test::keys_of(out), c.keys);
  }
  cube_item::sptr_vector_t all;
  std::string err;
  agent->list_cubes(orvia::cube_svc_agent::all_cubes, all, err);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->install_state, 0);
  EXPECT_EQ(all[1]->install_state, 1);
  EXPECT_EQ(all[2]->install_state, 2);
}

// A reply that reports failure is an ordinary result: 0 is returned, the service's text is in err,
// and the old content of the list is cleared.
TEST_F(agent_test, failed_catalogue_reply_returns_0_with_its_text_and_an_empty_list) {
  catalogue_fails = true;
  const auto agent = make_agent();
  cube_item::sptr_vector_t out{catalogue_entry(9, L"left over", L"1", "")};
  std::string err;
  EXPECT_EQ(agent->list_cubes(orvia::cube_svc_agent::installed_cubes, out, err), 0);
  EXPECT_EQ(err, "no list");
  EXPECT_TRUE(out.empty());
}

TEST_F(agent_test, unreachable_catalogue_raises_and_caches_nothing) {
  list({{1, "Alpha", "1.0", icon_url("a.jpg")}});
  const auto agent = make_agent();
  // The catalogue now answers with status 500. That is no reply at all, so it is raised as an
  // error and not returned as 0.
  cloud.server.route("/svc.php", test_support::http_reply::text(500, "down"));
  cube_item::sptr_vector_t out;
  std::string err;
  EXPECT_THROW(agent->list_cubes(orvia::cube_svc_agent::all_cubes, out, err), orvia::nimbra_err);
  std::wstring key = L"Alpha", version = L"1.0";
  cube_item::sptr found;
  // Had the failed call cached Alpha, find would answer without a request. It raises too, so it
  // really went back to the service.
  EXPECT_THROW(agent->find(key, version, found, err), orvia::nimbra_err);
}

TEST_F(agent_test, find_answers_from_the_cache_and_asks_for_null_every_time) {
  list({{1, "Alpha", "1.0", icon_url("a.jpg")}});
  const auto agent = make_agent();
  cube_item::sptr_vector_t out;
  std::string err;
  agent->list_cubes(orvia::cube_svc_agent::all_cubes, out, err);
  // The request count before the lookup; if it is unchanged afterwards, the entry came from the
  // cache.
  const std::size_t before = cloud.server.requests().size();

  std::wstring key = L"Alpha", version = L"1.0";
  cube_item::sptr found;
  EXPECT_TRUE(agent->find(key, version, found, err));
  EXPECT_EQ(found, out[0]);  // the listed entry itself
  EXPECT_EQ(cloud.server.requests().size(), before);

  latest = cube_test::cube_json({2, "Gamma", "1.1", icon_url("c.jpg")});
  std::wstring gamma = L"Gamma", null = L"NULL";
  // The version "NULL" asks for the newest one, which may change at any time, so each round must
  // send a request of its own even though the first answer is already known.
  for (int round = 1; round <= 2; ++round) {
    cube_item::sptr newest;
    EXPECT_TRUE(agent->find(gamma, null, newest, err));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, L"1.1");
    EXPECT_EQ(requests_of("getCubeByKey"), static_cast<std::size_t>(round));
  }
  std::wstring real = L"1.1";
  cube_item::sptr cached;
  EXPECT_TRUE(agent->find(gamma, real, cached, err));  // cached under its real version
  // Gamma 1.1 was never listed, only returned for "NULL". Finding it without a getCubeByKeyVersion
  // request shows that the answer was stored under the version it really carried.
  EXPECT_EQ(requests_of("getCubeByKeyVersion"), 0u);
}

TEST_F(agent_test, find_of_an_unknown_entry_is_false_and_asks_again) {
  const auto agent = make_agent();
  std::wstring key = L"Nope", version = L"9.9";
  std::string err;
  // A miss is not cached, so the second round asks the service again and an entry published in
  // between could be found.
  for (int round = 1; round <= 2; ++round) {
    cube_item::sptr found;
    EXPECT_FALSE(agent->find(key, version, found, err));
    EXPECT_EQ(err, "no cube");
    EXPECT_EQ(requests_of("getCubeByKeyVersion"), static_cast<std::size_t>(round));
  }
}

TEST_F(agent_test, unsafe_keys_and_versions_are_dropped_and_never_found) {
  const std::pair<std::string, std::string> unsafe[] = {
      {"a/b", "1.0"},       {"a\\\\b", "1.0"}, {"..", "1.0"}, {"a|b", "1.0"}, {"a\\\"b", "1.0"},
      {"a\\u0001b", "1.0"}, {"ok", "1.0\\n"},  {"ok", "1/0"}, {"ok", "1..0"}, {"ok", "1\\\"0"},
  };
  std::vector<listed_cube> listed;
  int id = 10;
  // The ids start at 11, so the first dropped entry is the cube 11 that the log line below names.
  for (const auto& [key, version] : unsafe) listed.push_back({++id, key, version, icon_url("x.jpg")});
  listed.push_back({1, "Fine", "1.0", icon_url("fine.jpg")});
  list(listed);
  cloud.server.route("/icons/fine.jpg", test_support::http_reply::text(200, "fine"));
  // This icon is really served, so its absence from the folder means that the dropped entries were
  // never fetched, not that the download failed.
  cloud.server.route("/icons/x.jpg", test_support::http_reply::text(200, "x"));
  const auto agent = make_agent();
  cube_item::sptr_vector_t out;
  std::string err;
  EXPECT_EQ(agent->list_cubes(orvia::cube_svc_agent::all_cubes, out, err), 1);
  EXPECT_EQ(cube_test::keys_of(out), std::vector<std::wstring>{L"Fine"});
  EXPECT_EQ(files_in_icon_folder(), std::vector<std::string>{"Fine-1.0.jpg"});
  EXPECT_TRUE(cube_test::logged("catalogue entry dropped, the key or version of cube 11 is unsafe"));

  for (const auto& [key, version] : unsafe) {
    SCOPED_TRACE(key + " " + version);
    // The key asked for is harmless and the unsafe text comes back in the reply, so find has to
    // check the entry it receives, not only its arguments.
    latest = cube_test::cube_json({5, key, version, icon_url("x.jpg")});
    std::wstring asked_key = L"k", asked_version = L"NULL";
    cube_item::sptr found;
    EXPECT_FALSE(agent->find(asked_key, asked_version, found, err));
    EXPECT_FALSE(found);
  }
}

TEST_F(agent_test, set_cube_is_the_inner_service_s) {
  // A second server plays the release service, so the upload is seen apart from the catalogue's
  // requests. Its address is put into the setting before the provider is switched to the release
  // services.
  test_support::http_test_server admin;
  ::setenv(platform::setting_variable("admin_release_base").c_str(), admin.base_url().c_str(), 1);
  orvia::nimbra::service_provider::ins()->using_release_svcs();
  admin.route("/svc.php", test_support::http_reply::text(200, R"({"result":"true","data":"stored"})"));
  const std::string package = home.path() + "/k.7z";
  std::ofstream(package, std::ios::binary) << "7z";
  const auto agent = make_agent();
  cube_item item;
  item.key = L"k";
  std::string err;
  EXPECT_EQ(agent->set_cube(item, package, err), 1);
  // err carries the reply's text on success as well, so the return value, not an empty err, tells
  // whether the call worked.
  EXPECT_EQ(err, "stored");
  ASSERT_EQ(admin.requests().size(), 1u);
  EXPECT_EQ(admin.requests()[0].query_value("fun"), "setCube");
  // The package travels as the form part "pkg", holding the content of the file and not its path.
  EXPECT_EQ(admin.requests()[0].part("pkg")->body, "7z");
}

}  // namespace
