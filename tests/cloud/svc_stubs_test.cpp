// The service stubs: canned files under VELMORA_SPACE and fixed answers.
#include "cloud/svc_stubs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <boost/exception/get_error_info.hpp>

#include "common/orvia_err.h"
#include "tests/support/child_process.h"

namespace {

using namespace orvia::nimbra;

// find is left abstract by the stub; a test supplies it.
struct test_cube_svc : cube_svc_stub {
  bool find(std::wstring&, std::wstring&, orvia::cube_item::sptr&, std::string&) override { return false; }
};

// Builds the folder layout the canned stubs read from and points VELMORA_SPACE at it. Create it
// before calling a stub, and keep it alive during the calls, as the files lie in its temporary
// folder.
struct canned_tree {
  test_support::temp_folder space;
  canned_tree() {
    // An ofstream does not create missing folders, so without this write() would silently produce
    // no file.
    std::filesystem::create_directories(space.path() + "/cube_brenmar/test/common");
    ::setenv("VELMORA_SPACE", space.path().c_str(), 1);
  }
  // Replaces an earlier file of the same name, and closes it before returning, so a stub called
  // next reads the complete text.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(space.path() + "/cube_brenmar/test/common/" + name, std::ios::binary) << text;
  }
};

TEST(svc_stubs, list_cubes_reads_the_canned_file) {
  canned_tree tree;
  tree.write("cube_test.json", R"({"result":"true","data":[{"id":1,"key":"a","name":"A","upgradeforced":0},)"
                               R"({"id":2,"key":"b","name":"B","upgradeforced":1}]})");
  test_cube_svc stub;
  orvia::cube_item::sptr_vector_t out;
  std::string err;
  // Both types read the same file, and list_cubes appends to `out` without clearing it: two calls
  // with two cubes each give four entries. out[1] is therefore the second cube of the first call.
  for (auto type : {cube_svc::platform_cubes, cube_svc::drassel_setup}) {
    EXPECT_EQ(stub.list_cubes(type, out, err), 1);
  }
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1]->key, L"b");
}

TEST(svc_stubs, login_reads_the_canned_file) {
  canned_tree tree;
  user_svc_stub stub;
  orvia::user_profile::sptr out;
  std::string err;
  tree.write("user_test.json", R"({"result":"false","data":"no user"})");
  // The name and password here are arbitrary and stay the same for both calls; only the file's
  // "result" decides. "false" returns 0 and puts the "data" text into err, "true" returns 1 and
  // fills the profile.
  EXPECT_EQ(stub.login(L"any", L"thing", out, err), 0);
  EXPECT_EQ(err, "no user");
  tree.write("user_test.json", R"({"result":"true","data":{"id":1000,"username":"guest"}})");
  EXPECT_EQ(stub.login(L"any", L"thing", out, err), 1);
  EXPECT_EQ(out->username, L"guest");
}

TEST(svc_stubs, missing_canned_file_is_a_malformed_reply) {
  canned_tree tree;
  user_svc_stub stub;
  orvia::user_profile::sptr out;
  std::string err;
  try {
    stub.login(L"u", L"p", out, err);
    FAIL() << "no error";
  } catch (const orvia::nimbra_err& e) {
    // Nothing follows "data:" because there was no text to quote. A missing file is thus reported
    // like a bad reply, not as a file error.
    EXPECT_STREQ(e.msg(), L"remote call return result err!  data:");
  }
}

TEST(svc_stubs, without_velmora_space_the_canned_stubs_raise_brenmar_err) {
  ::unsetenv("VELMORA_SPACE");
  user_svc_stub user;
  test_cube_svc cube;
  orvia::user_profile::sptr profile;
  orvia::cube_item::sptr_vector_t list;
  std::string err;
  try {
    user.login(L"u", L"p", profile, err);
    FAIL() << "no error";
  } catch (const orvia::brenmar_err& e) {
    // get_error_info returns a null pointer when a tag is absent, so these lines rely on the
    // throwing code attaching both the function name and the error number.
    EXPECT_EQ(*boost::get_error_info<orvia::tag_function>(e), "orvia::nimbra::user_svc_stub::login");
    EXPECT_NE(*boost::get_error_info<orvia::tag_errno>(e), 0u);
  }
  ::setenv("VELMORA_SPACE", "", 1);
  EXPECT_THROW(cube.list_cubes(cube_svc::platform_cubes, list, err), orvia::brenmar_err);
}

TEST(svc_stubs, fixed_answers) {
  test_cube_svc cube;
  user_svc_stub user;
  sync_svc_stub sync;
  orvia::cube_item item;
  // A marker, checked at the end: none of the successful calls in between may write to err.
  std::string err = "untouched";
  EXPECT_EQ(cube.set_cube(item, "/none", err), 1);
  EXPECT_EQ(user.chgpwd(L"u", L"p", L"q", err), 1);
  EXPECT_EQ(user.add_user(L"u", L"p", L"e", L"l", L"r", err), 1);
  std::istringstream value("v");
  EXPECT_EQ(sync.set_userconf(1, "k", value, err), 1);
  std::string out;
  // The answer is a fixed sentence and not the "v" sent just before, so the stub keeps nothing
  // between calls.
  EXPECT_EQ(sync.get_userconf(1, "k", out, err), 1);
  EXPECT_EQ(out, "ok, thanks for your using!!");
  EXPECT_EQ(err, "untouched");
}

}  // namespace
