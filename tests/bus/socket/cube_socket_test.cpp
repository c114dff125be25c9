// The cube socket as a cube uses it: created through COM from the test
// cube, reading records and posting notices in a process where the
// platform's environment has started.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bus/notice/notice_clock.h"
#include "platform/com/com_library.h"
#include "socket_test_support.h"
#include "tests/support/own_log.h"

namespace {

using socket_test::started_environment;
using socket_test::test_cube;

// Checks the two things a cube does through its socket: reading a configuration record by key into
// a buffer of its own, and posting a notice. The fixture starts the environment, registers the
// class and opens the socket before each test. Reads are compared with the JSON text of the
// environment's own records; a posted notice must arrive both in the process-wide queue, where a
// test takes it off again, and in the environment's store. The last two tests do without the
// fixture, because one needs a process without an environment and the other has to see the library
// unloaded.
constexpr HRESULT kTooSmall = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

class cube_socket : public ::testing::Test {
 protected:
  // Registration comes first because COM finds the library through the class entry. If opening
  // fails, the assertion keeps the test body from running.
  void SetUp() override {
    socket_test::register_socket_class();
    ASSERT_EQ(cube.open_socket(), S_OK);
  }
  void TearDown() override { cube.close_socket(); }

  // Reads `key` through the cube into a buffer of `capacity` bytes that
  // starts filled with 0xAA.
  HRESULT read(const char16_t* key, int capacity, std::string& bytes, int& length) {
    // The 16 extra bytes show a write past the capacity, and give a capacity of 0 a real address
    // to pass.
    std::vector<BYTE> buffer(static_cast<size_t>(capacity) + 16, 0xAA);
    // The length works both ways: the capacity going in, the length of the text coming out.
    length = capacity;
    const HRESULT result = cube.read(key, buffer.data(), &length);
    // Hands back the whole buffer with its spare bytes, so callers cut it to the text themselves.
    bytes.assign(buffer.begin(), buffer.end());
    return result;
  }

  // Declared before the cube, so the environment is started before the cube exists and outlives
  // it.
  started_environment environment;
  test_cube cube;
};

TEST_F(cube_socket, run_status_comes_back_as_its_exact_json_bytes_without_terminator) {
  const std::string expected = environment.status.to_string();
  std::string bytes;
  int length = 0;
  ASSERT_EQ(read(u"run_status", 1024, bytes, length), S_OK);
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  EXPECT_EQ(static_cast<unsigned char>(bytes[expected.size()]), 0xAA);  // no terminator written
  // Guards the comparison itself: two empty texts would be equal as well.
  EXPECT_NE(expected.find("\"on_line\""), std::string::npos) << expected;
}

TEST_F(cube_socket, a_buffer_of_exactly_the_text_length_is_enough) {
  const std::string expected = environment.status.to_string();
  std::string bytes;
  int length = 0;
  // Code that counted a terminator would ask for one byte more and fail here.
  ASSERT_EQ(read(u"run_status", static_cast<int>(expected.size()), bytes, length), S_OK);
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
}

TEST_F(cube_socket, a_too_small_buffer_is_left_untouched_and_the_needed_length_returned) {
  const std::string expected = environment.status.to_string();
  // Nothing, almost nothing, and one byte short: in no case may a part of the text be written.
  for (int capacity : {0, 1, static_cast<int>(expected.size()) - 1}) {
    std::string bytes;
    int length = 0;
    EXPECT_EQ(read(u"run_status", capacity, bytes, length), kTooSmall) << capacity;
    // The needed length comes back with the error, so a cube can ask again with a buffer that
    // fits.
    EXPECT_EQ(length, static_cast<int>(expected.size())) << capacity;
    EXPECT_EQ(bytes, std::string(bytes.size(), '\xAA')) << capacity;
  }
  std::vector<BYTE> buffer(16, 0xAA);
  int length = -5;  // a negative capacity holds nothing
  EXPECT_EQ(cube.read(u"run_status", buffer.data(), &length), kTooSmall);
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  EXPECT_EQ(buffer, std::vector<BYTE>(16, 0xAA));
}

TEST_F(cube_socket, each_configuration_record_reads_as_its_json_text) {
  // The expected text is built from a copy with the password cleared, because the socket hands the
  // profile out that way.
  orvia::user_profile without_password = environment.profile;
  without_password.password.clear();
  const struct {
    const char16_t* key;
    std::string text;
  } cases[] = {
      {u"main_conf", environment.main_conf.to_string()},
      {u"my_cubes_conf", environment.my_cubes.to_string()},
      {u"run_status", environment.status.to_string()},
      {u"user_profile", without_password.to_string()},
  };
  for (const auto& c : cases) {
    std::string bytes;
    int length = 0;
    ASSERT_EQ(read(c.key, 4096, bytes, length), S_OK);
    EXPECT_EQ(bytes.substr(0, static_cast<size_t>(length)), c.text);
  }
}

TEST_F(cube_socket, the_user_profile_reaches_a_cube_with_an_empty_password) {
  std::string bytes;
  int length = 0;
  ASSERT_EQ(read(u"user_profile", 4096, bytes, length), S_OK);
  const std::string text = bytes.substr(0, static_cast<size_t>(length));
  // The value must be gone while its field stays, so the record keeps its shape for whoever parses
  // it.
  EXPECT_EQ(text.find("secret-cipher-text"), std::string::npos) << text;
  EXPECT_NE(text.find("\"password\""), std::string::npos) << text;
  EXPECT_NE(text.find("\xE7\x8E\xA9\xE5\xAE\xB6"), std::string::npos) << text;  // the name in UTF-8
  EXPECT_EQ(environment.profile.password, L"secret-cipher-text");               // the platform's copy keeps it
}

TEST_F(cube_socket, keys_without_a_configuration_record_fail_and_write_nothing) {
  // Unlike a buffer that is too small, an unknown, empty or null key leaves the length as it was:
  // there is no text whose size could be reported.
  for (const char16_t* key :
       {u"skin_theme", u"notice_store_svc", u"no_such_key", u"", static_cast<const char16_t*>(nullptr)}) {
    std::string bytes;
    int length = 0;
    EXPECT_EQ(read(key, 64, bytes, length), E_INVALIDARG);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(bytes, std::string(bytes.size(), '\xAA'));
  }
}

TEST_F(cube_socket, null_buffer_or_length_gives_e_pointer) {
  BYTE buffer[8];
  int length = 8;
  // The pointers are checked before anything is written, so the length keeps its 8.
  EXPECT_EQ(cube.read(u"run_status", nullptr, &length), E_POINTER);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(cube.read(u"run_status", buffer, nullptr), E_POINTER);
}

TEST_F(cube_socket, reserved_call_answers_s_ok_for_any_arguments) {
  for (auto args : {std::pair<int, int>{0, 0}, {-1, 1}, {INT32_MIN, INT32_MAX}}) {
    EXPECT_EQ(cube.reserved(args.first, args.second), S_OK);
  }
}

// A text as posted, and the two parts it must be split into.
struct split_case {
  const char16_t* posted;
  const wchar_t* content;
  const wchar_t* callback;
};

TEST_F(cube_socket, post_notice_splits_at_the_last_marker_in_queue_and_store) {
  // The last marker decides: in the second row the first marker stays inside the content and only
  // "c" becomes the callback. Without a marker the whole text is content, line breaks around a
  // marker are kept, and a null text counts as empty.
  const split_case cases[] = {
      {u"abc@CALL_BACK@xyz", L"abc", L"xyz"},
      {u"a@CALL_BACK@b@CALL_BACK@c", L"a@CALL_BACK@b", L"c"},
      {u"no marker\nat all", L"no marker\nat all", L""},
      {u"@CALL_BACK@", L"", L""},
      {u"line1\n@CALL_BACK@\nline2", L"line1\n", L"\nline2"},
      {nullptr, L"", L""},
  };
  orvia::notice_queue* queue = orvia::notice_queue::ins();
  int number = 0;
  for (const split_case& c : cases) {
    // The number makes each title distinct. It is added to the character '0', so this works for up
    // to ten cases.
    const std::u16string title = u"\u6807\u9898" + std::u16string(1, static_cast<char16_t>(u'0' + number));
    // Read before and after the post, so the notice's time has to lie between the two.
    const std::int64_t before = orvia::notice_now();
    ASSERT_EQ(cube.post(u"weather_cube", 3, title.c_str(), c.posted), S_OK);
    const std::int64_t after = orvia::notice_now();
    auto notice = queue->top();
    ASSERT_NE(notice, nullptr);
    // The local pointer keeps the notice alive after it has left the queue.
    queue->pop();
    EXPECT_EQ(notice->from, L"weather_cube");
    EXPECT_EQ(notice->level, 3);
    EXPECT_EQ(notice->title, std::wstring(L"\u6807\u9898") + static_cast<wchar_t>(L'0' + number));
    EXPECT_EQ(notice->content, c.content);
    EXPECT_EQ(notice->callback, c.callback);
    EXPECT_GE(notice->occur_time, before);
    EXPECT_LE(notice->occur_time, after);
    ++number;
  }
  EXPECT_TRUE(queue->empty());
  // The store keeps every notice, newest first, without its callback.
  auto rows = boost::make_shared<orvia::notice_msg_list>();
  ASSERT_TRUE(environment.store->list(rows, 1, 20, orvia::notice_msg::all_notices));
  ASSERT_EQ(rows->size(), std::size(cases));
  for (size_t i = 0; i < rows->size(); ++i) {
    // Rows come newest first while the cases were posted oldest first, so the index runs
    // backwards: of six rows, row 5 belongs to case 0. Posts within one second are still in order,
    // because the store then sorts by id.
    const auto& stored = *(*rows)[rows->size() - 1 - i];
    EXPECT_EQ(stored.content, cases[i].content) << i;
    EXPECT_EQ(stored.from, L"weather_cube");
    EXPECT_EQ(stored.level, 3);
  }
}

TEST_F(cube_socket, a_cube_posing_as_the_platform_is_refused) {
  // The refusal comes before either destination is touched, hence the empty queue and the empty
  // store.
  EXPECT_EQ(cube.post(u"brenmar", 1, u"upgrade", u"fake"), E_INVALIDARG);
  EXPECT_TRUE(orvia::notice_queue::ins()->empty());
  EXPECT_EQ(environment.store->get_total_cnt(orvia::notice_msg::all_notices), 0);
  // Only the exact sender is the platform's.
  EXPECT_EQ(cube.post(u"brenmar_cube", 1, u"t", u"c"), S_OK);
  // The sender is compared as a whole; starting with the platform's name does not make a notice
  // its own.
  EXPECT_EQ(environment.store->get_total_cnt(orvia::notice_msg::own_notices), 0);
  EXPECT_EQ(environment.store->get_total_cnt(orvia::notice_msg::other_notices), 1);
}

TEST_F(cube_socket, an_exception_inside_a_method_stays_inside_the_socket) {
  const auto lines = std::make_shared<std::vector<std::string>>();
  auto* logger = log_ins(log_def::main_log)->logger;
  // The lines go to a vector shared with the test, which can search them after the call.
  logger->get_writer().add_destination(std::make_unique<log_test::kept_lines>(lines));
  logger->flush_cached();
  // A listener of the queue that throws: the push returns through it.
  auto listener = orvia::notice_queue::ins()->pushed.connect([] { throw std::runtime_error("listener failed"); });
  EXPECT_EQ(cube.post(u"weather_cube", 1, u"t", u"c"), E_FAIL);
  bool logged = false;
  // The line has to carry both the place that caught the exception and the exception's own text.
  for (const std::string& line : *lines) {
    logged = logged || line.find("[err: orvia::err_hander::com_call_proc] : listener failed") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  // Otherwise the next post would run into the same throwing listener and fail too.
  listener.disconnect();
  EXPECT_EQ(cube.post(u"weather_cube", 1, u"t", u"c"), S_OK);  // the socket goes on working
}

TEST(cube_socket_before_start, post_notice_before_the_environment_started_fails) {
  socket_test::register_socket_class();
  test_cube cube;
  ASSERT_EQ(cube.open_socket(), S_OK);
  // With no environment the post fails as a whole: nothing may be left in the queue.
  EXPECT_EQ(cube.post(u"weather_cube", 1, u"t", u"c"), E_FAIL);
  EXPECT_TRUE(orvia::notice_queue::ins()->empty());
  std::vector<BYTE> buffer(64, 0xAA);
  int length = 64;
  // The key is a valid one, but no record stands behind it yet, so the answer is the same as for
  // an unknown key.
  EXPECT_EQ(cube.read(u"run_status", buffer.data(), &length), E_INVALIDARG);
  EXPECT_EQ(length, 64);
  cube.close_socket();
  // The queue belongs to the process, so the instance used here is dropped rather than left to a
  // later test.
  orvia::notice_queue::clear_ins();
}

// The queue keeps a notice after the socket's library is gone: freeing it
// then must not run code of the unloaded library.
TEST(cube_socket_unloaded, notices_of_an_unloaded_socket_library_are_still_read_and_freed) {
  started_environment environment;
  socket_test::register_socket_class();
  {
    test_cube cube;
    ASSERT_EQ(cube.open_socket(), S_OK);
    ASSERT_EQ(cube.post(u"weather_cube", 2, u"t", u"kept@CALL_BACK@cb"), S_OK);
    cube.close_socket();
  }
  platform::co_free_unused_libraries_ex(0);  // no thread is inside it
  // If the library were still loaded, the steps below would prove nothing.
  ASSERT_FALSE(socket_test::ferrasol_loaded());
  auto notice = orvia::notice_queue::ins()->top();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->content, L"kept");
  EXPECT_EQ(notice->callback, L"cb");
  orvia::notice_queue::ins()->pop();
  // The queue has let go, so the reset below really destroys the notice, with the socket's library
  // already gone.
  EXPECT_EQ(notice.use_count(), 1);
  notice.reset();  // the last holder frees the notice
  EXPECT_TRUE(orvia::notice_queue::ins()->empty());
}

}  // namespace
