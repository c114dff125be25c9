// The reply envelope read into each result type: success, the service's
// refusal, malformed bodies and members of the wrong type.
#include "cloud/remote_call.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sstream>

#include "common/cube_item.h"
#include "common/orvia_err.h"
#include "common/user_profile.h"
#include "platform/text.h"
#include "tests/support/own_log.h"

namespace {

using orvia::svc_utls::remote_call;

// Two valid cubes and one that is not: the first gives its numbers as JSON numbers and has no
// version, the second gives them as strings, and both forms must be read. The third lacks its
// name, a required key.
const char kCube1[] = R"({"id":1,"key":"k1","name":"n1","upgradeforced":0})";
const char kCube2[] = R"({"id":"2","key":"k2","name":"n2","upgradeforced":"1","version":"1.0.0.2"})";
const char kNoName[] = R"({"id":3,"key":"k3","upgradeforced":0})";

// Reads `body` as `Result`; answers the error text of a nimbra_err, or "".
template <class Result>
std::string read_reply(const std::string& body, Result& out, std::string& err, bool& result) {
  std::istringstream in(body);
  try {
    // When remote_call throws, the assignment does not happen, so `result` keeps the caller's
    // value. Errors of unrelated types are not caught here and fail the test.
    result = remote_call(in, out, err, nullptr);
    return "";
  } catch (const orvia::nimbra_err& e) {
    return platform::wide_to_utf8(e.msg());
  }
}

TEST(remote_call, text_envelope_table) {
  // Only the string "true" means success. Another string such as "maybe" counts as a refusal and
  // its data goes to `err`, while a JSON true, a missing member or data of the wrong type raises
  // an error.
  const struct {
    const char* body;
    bool result;
    const char* out;
    const char* err;
    const char* error_start;  // "" when no error is raised
  } cases[] = {
      {R"({"result":"true","data":"ok"})", true, "ok", "untouched", ""},
      {R"({ "result" : "false" , "data" : "no such key" })", false, "", "no such key", ""},
      {R"({"result":"maybe","data":"odd"})", false, "", "odd", ""},
      {R"({"result":true,"data":"ok"})", false, "", "untouched", "error: "},
      {R"({"result":"true","data":{"a":1}})", false, "", "untouched", "error: "},
      {R"({"result":"false","data":5})", false, "", "untouched", "error: "},
      {R"({"data":"ok"})", false, "", "untouched", "error: "},
      {R"({"result":"true"})", false, "", "untouched", "error: "},
      {"<html>busy</html>", false, "", "untouched", "remote call return result err!  data:<html>busy</html>"},
      {"", false, "", "untouched", "remote call return result err!  data:"},
      {R"({"result":"true","da)", false, "", "untouched", "remote call return result err!  data:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string out;
    std::string err = "untouched";
    bool result = false;
    const std::string error = read_reply(c.body, out, err, result);
    if (*c.error_start) {
      EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
      EXPECT_NE(error.find(std::string(" data:") + c.body), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(result, c.result);
    }
    // Checked after errors too: a reply that raises leaves both texts as they were, and a refusal
    // writes `err` only.
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
}

TEST(remote_call, cube_list_is_appended_to_out) {
  // The vector starts with two items, so three more make 5, and the same cube sent twice is kept
  // twice. In the third row the two good cubes are already appended when the nameless one raises,
  // which leaves 4: the list is not rolled back.
  const struct {
    std::string data;
    std::size_t total;
    bool raises;
  } cases[] = {
      {std::string("[") + kCube1 + "," + kCube2 + "," + kCube1 + "]", 5, false},
      {"[]", 2, false},
      {std::string("[") + kCube1 + "," + kCube2 + "," + kNoName + "]", 4, true},
      {"{}", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    orvia::cube_item::sptr_vector_t out(2, boost::make_shared<orvia::cube_item>());
    std::string err;
    bool result = false;
    const std::string error = read_reply(R"({"result":"true","data":)" + c.data + "}", out, err, result);
    EXPECT_EQ(!error.empty(), c.raises) << error;
    if (c.raises) {
      EXPECT_EQ(error.rfind("error: ", 0), 0u);
    }
    EXPECT_EQ(out.size(), c.total);
  }
  orvia::cube_item::sptr_vector_t out;
  std::string err;
  bool result = false;
  read_reply(std::string(R"({"result":"true","data":[)") + kCube2 + "]}", out, err, result);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->id, 2);
  EXPECT_EQ(out[0]->version, L"1.0.0.2");
  EXPECT_EQ(out[0]->upgradeforced, 1);
}

TEST(remote_call, one_cube_resets_out_before_reading) {
  // `old` keeps the first item alive, so its address cannot be reused and comparing the two
  // pointers really tells whether a new item was made.
  auto old = boost::make_shared<orvia::cube_item>();
  orvia::cube_item::sptr out = old;
  std::string err;
  bool result = false;
  EXPECT_EQ(read_reply(std::string(R"({"result":"true","data":)") + kCube1 + "}", out, err, result), "");
  EXPECT_TRUE(result);
  EXPECT_NE(out, old);
  EXPECT_EQ(out->key, L"k1");

  // A missing required key raises after out was reset to a new, partly
  // filled item.
  out = old;
  const std::string error = read_reply(std::string(R"({"result":"true","data":)") + kNoName + "}", out, err, result);
  EXPECT_EQ(error.rfind("error: ", 0), 0u);
  EXPECT_NE(out, old);
  EXPECT_EQ(out->id, 3);
}

TEST(remote_call, refused_user_leaves_out_untouched) {
  auto old = boost::make_shared<orvia::user_profile>();
  orvia::user_profile::sptr out = old;
  std::string err;
  // Starts as true, so that the refusal has to write false for the check to pass.
  bool result = true;
  EXPECT_EQ(read_reply(R"({"result":"false","data":"wrong password"})", out, err, result), "");
  EXPECT_FALSE(result);
  EXPECT_EQ(err, "wrong password");
  EXPECT_EQ(out, old);
  // Within the raw string the backslash sequence reaches the parser as a JSON escape; in the wide
  // literal below C++ itself decodes it. Both give the same character.
  EXPECT_EQ(read_reply(R"({"result":"true","data":{"id":"77","username":"\u5f20","password":"s3"}})", out, err,
                       result),
            "");
  EXPECT_TRUE(result);
  EXPECT_EQ(out->id, 77);
  EXPECT_EQ(out->username, L"\u5f20");
  EXPECT_EQ(out->password, L"s3");
}

TEST(remote_call, user_reply_is_logged_with_its_password_blanked) {
  // The password holds an escaped quote and has a space before its colon. A search that stopped at
  // the first quote character would leave "cret" in the log, which the last check looks for.
  const std::string body = R"({"result":"true","data":{"id":5,"username":"u","password" : "se\"cret","email":"e"}})";
  log_test::own_log log;
  log.logger.flush_cached();
  std::istringstream in(body);
  orvia::user_profile::sptr out;
  std::string err;
  EXPECT_TRUE(remote_call(in, out, err, &log.holder));
  ASSERT_EQ(log.lines->size(), 1u);
  EXPECT_NE(log.lines->at(0).find(
                R"([dbg: orvia::svc_utls::remote_call] : REMOTE_RETURN:{"result":"true","data":{"id":5,"username":"u","password" : "","email":"e"}})"),
            std::string::npos)
      << log.lines->at(0);
  EXPECT_EQ(log.lines->at(0).find("cret"), std::string::npos);
}

TEST(remote_call, error_text_of_a_user_reply_holds_no_password) {
  // The list given as id has the wrong type and raises an error, whose text quotes the body; the
  // password must be blanked there as well as in the log.
  const std::string body = R"({"result":"true","data":{"id":[],"password":"topsecret"}})";
  orvia::user_profile::sptr out;
  std::string err;
  bool result = false;
  const std::string error = read_reply(body, out, err, result);
  EXPECT_EQ(error.rfind("error: ", 0), 0u);
  EXPECT_EQ(error.find("topsecret"), std::string::npos);
  EXPECT_NE(error.find(R"("password":"")"), std::string::npos);
}

TEST(remote_call, without_password_values_keeps_every_other_byte) {
  // A value is blanked only if it is a string and its key is "password": the number 12 and the
  // value "password" of x stay. An unterminated value is dropped to the end of the text, and no
  // closing quote is added.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"password":"p"})", R"({"password":""})"},
      {R"({"password":"a\\b\"c","x":"password"})", R"({"password":"","x":"password"})"},
      {R"({"password":12,"y":"z"})", R"({"password":12,"y":"z"})"},
      {R"({"a":{"password":"1"},"b":[{"password" :"2"}]})", R"({"a":{"password":""},"b":[{"password" :""}]})"},
      {R"({"password":"unterminated)", R"({"password":")"},
      {"no json", "no json"},
  };
  for (const auto& c : cases) EXPECT_EQ(orvia::svc_utls::without_password_values(c.in), c.out) << c.in;
}

}  // namespace
