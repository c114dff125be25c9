// The cubes' icons: downloaded once, a slow or missing icon leaves no file
// and never stops the list, only web addresses are fetched.
#include "core/cube/cube_icons.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "tests/core/cube/cube_agent_test_env.h"

namespace {

using cube_test::agent_test;
using cube_test::main_log_lines;
using orvia::cube_item;
using test_support::http_reply;

// Builds a list of one entry for calling fetch_cube_icons directly, with no agent or catalogue
// reply. Key and version are fixed, so the icon file is "Abc-1.2.jpg" in each test that uses it,
// and id 7 is the number the log line names.
cube_item::sptr_vector_t one_cube(const std::string& icon_url) {
  auto item = boost::make_shared<cube_item>();
  item->id = 7;
  item->key = L"Abc";
  item->version = L"1.2";
  item->icon_url = platform::utf8_to_wide(icon_url);
  return {item};
}

TEST_F(agent_test, icon_is_downloaded_once) {
  list({{1, "Abc", "1.2", icon_url("abc.jpg")}});
  // The length 12 is given because the body holds a zero byte after "jpeg". Built from the bare
  // literal, the string would end there and the test could not show that binary content survives.
  cloud.server.route("/icons/abc.jpg", http_reply::text(200, std::string("\xff\xd8jpeg\0bytes", 12)));
  const auto agent = make_agent();
  // The second round finds the file on disk, so the server still counts one request after both
  // lists.
  for (int round = 0; round < 2; ++round) {
    orvia::cube_item::sptr_vector_t out;
    std::string err;
    agent->list_cubes(orvia::cube_svc_agent::all_cubes, out, err);
  }
  EXPECT_EQ(cloud.server.hits("/icons/abc.jpg"), 1u);
  EXPECT_EQ(files_in_icon_folder(), std::vector<std::string>{"Abc-1.2.jpg"});  // no temporary left
  EXPECT_EQ(test_support::read_file(icon_folder() + "Abc-1.2.jpg"), std::string("\xff\xd8jpeg\0bytes", 12));
}

TEST_F(agent_test, present_icon_is_kept_when_the_catalogue_address_changes) {
  std::ofstream(icon_folder() + "Abc-1.2.jpg", std::ios::binary) << "old";
  cloud.server.route("/icons/new.jpg", http_reply::text(200, "new"));
  // The file name comes from key and version, not from the address. "Abc-1.2.jpg" therefore counts
  // as present although the entry now points at new.jpg, and no request goes out.
  orvia::fetch_cube_icons(one_cube(icon_url("new.jpg")));
  EXPECT_EQ(cloud.server.hits("/icons/new.jpg"), 0u);
  EXPECT_EQ(test_support::read_file(icon_folder() + "Abc-1.2.jpg"), "old");
}

TEST_F(agent_test, timed_out_icon_leaves_no_file_and_is_retried) {
  http_reply slow = http_reply::text(200, "late");
  slow.how = http_reply::delivery::slow;
  slow.pause_ms = 60000;  // far past the 2 s time-out, before the head
  cloud.server.route("/icons/abc.jpg", slow);
  const auto started = std::chrono::steady_clock::now();
  orvia::fetch_cube_icons(one_cube(icon_url("abc.jpg")));
  // The time-out's 2 s, with room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_TRUE(files_in_icon_folder().empty());
  EXPECT_TRUE(cube_test::logged("icon of cube 7 not downloaded"));

  // Routing the same path again replaces the slow reply. The second fetch succeeds only if the
  // time-out was not remembered and left no partial file that would count as the icon.
  cloud.server.route("/icons/abc.jpg", http_reply::text(200, "in time"));
  orvia::fetch_cube_icons(one_cube(icon_url("abc.jpg")));
  EXPECT_EQ(test_support::read_file(icon_folder() + "Abc-1.2.jpg"), "in time");
}

TEST_F(agent_test, icon_failure_never_stops_list_cubes) {
  // The entry whose icon has no route stands first, so the icon of cube 2 arrives only if the loop
  // goes on after a failure.
  list({{1, "Abc", "1.2", icon_url("missing.jpg")}, {2, "Def", "1.0", icon_url("def.jpg")}});
  cloud.server.route("/icons/def.jpg", http_reply::text(200, "def"));
  const auto agent = make_agent();
  orvia::cube_item::sptr_vector_t out;
  std::string err;
  EXPECT_EQ(agent->list_cubes(orvia::cube_svc_agent::all_cubes, out, err), 1);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(files_in_icon_folder(), std::vector<std::string>{"Def-1.0.jpg"});
  EXPECT_EQ(cloud.server.hits("/icons/missing.jpg"), 2u);  // the list's second pass tries again
  EXPECT_TRUE(cube_test::logged("icon of cube 1 not downloaded"));
}

TEST_F(agent_test, file_and_other_addresses_are_refused_redirects_included) {
  // The local file really exists, so an empty icon folder means the address was refused, not that
  // there was nothing to read.
  const std::string local = home.path() + "/secret.jpg";
  std::ofstream(local, std::ios::binary) << "local file";
  http_reply jump = http_reply::text(302, "");
  jump.headers = {{"Location", "file://" + local}};
  cloud.server.route("/icons/jump.jpg", jump);
  // The rows cover the scheme in lower and upper case, another scheme, a bare path with no scheme,
  // and the redirect, whose failure is logged as a download error instead of a refusal.
  const struct {
    std::string url;
    const char* log;
  } cases[] = {
      {"file://" + local, "refused, only http and https are fetched: file://"},
      {"FILE://" + local, "refused, only http and https are fetched: FILE://"},
      {"ftp://127.0.0.1/abc.jpg", "refused, only http and https are fetched: ftp://"},
      {local, "refused, only http and https are fetched: /"},
      {icon_url("jump.jpg"), "not downloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Without this, a line logged by an earlier row could satisfy the check of a later one.
    main_log_lines().clear();
    orvia::fetch_cube_icons(one_cube(c.url));
    EXPECT_TRUE(files_in_icon_folder().empty());
    EXPECT_TRUE(cube_test::logged(c.log));
  }
  // One hit shows that the redirecting address was really asked, so its row failed at the jump and
  // not before.
  EXPECT_EQ(cloud.server.hits("/icons/jump.jpg"), 1u);
}

// An empty address is a normal entry without an icon, so neither a file nor a log line may result.
TEST_F(agent_test, entry_without_icon_address_is_skipped_quietly) {
  orvia::fetch_cube_icons(one_cube(""));
  EXPECT_TRUE(files_in_icon_folder().empty());
  EXPECT_TRUE(main_log_lines().empty());
}

TEST_F(agent_test, icons_without_main_conf_raise_logic_err) {
  // A missing configuration is raised to the caller, unlike a failed download, which is only
  // logged.
  orvia::context::erase(L"main_conf");
  EXPECT_THROW(orvia::fetch_cube_icons(one_cube(icon_url("abc.jpg"))), orvia::logic_err);
}

}  // namespace
