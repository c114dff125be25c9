// The prompt boxes: registration, the texts and kinds handed to the host's
// boxes, the fallback before registration, and the locked helpers.
#include <cstring>
#include <thread>

#include "core/host/prompt_admin.h"
#include "tests/core/host/host_test_env.h"

namespace host_test {
namespace {

using orvia::prompt_admin;
using wstrings = std::vector<std::wstring>;

struct prompt_test : host_test {};

TEST_F(prompt_test, a_question_before_registration_is_answered_no) {
  EXPECT_FALSE(prompt_admin::ask(L"upgrade now?", 18));
  orvia::prompt* box = prompt_admin::prompt_box(L"upgrade now?", 18);
  ASSERT_NE(nullptr, box);
  box->show();
  EXPECT_FALSE(box->answer());
  orvia::err_prompt* err = prompt_admin::error_box(L"cannot load");
  ASSERT_NE(nullptr, err);
  err->summary(L"why");
  err->show();
  prompt_admin::show_error(L"cannot load", L"why");
  EXPECT_TRUE(boxes.events.empty());
  EXPECT_TRUE(logged("upgrade now?"));
  EXPECT_TRUE(logged("cannot load"));
}

TEST_F(prompt_test, registered_boxes_get_the_text_and_kind) {
  register_boxes();
  EXPECT_EQ(&boxes, prompt_admin::prompt_box(L"updater missing", 3));
  EXPECT_EQ(static_cast<orvia::err_prompt*>(&boxes), prompt_admin::error_box(L"title"));
  EXPECT_EQ((wstrings{L"set 3 updater missing", L"set 0 title"}), boxes.events);
}

TEST_F(prompt_test, a_second_registration_replaces_the_first) {
  recording_boxes second;
  register_boxes();
  prompt_admin::regist_msg_box(&second);
  prompt_admin::regist_err_box(&second);
  EXPECT_TRUE(prompt_admin::ask(L"q", 18));
  prompt_admin::show_error(L"e", nullptr);
  EXPECT_TRUE(boxes.events.empty());
  EXPECT_EQ((wstrings{L"set 18 q", L"show", L"answer", L"set 0 e", L"show"}), second.events);
}

TEST_F(prompt_test, ask_reads_the_answer_of_the_box_shown) {
  register_boxes();
  boxes.answer_yes = false;
  EXPECT_FALSE(prompt_admin::ask(L"q", 18));
  boxes.answer_yes = true;
  EXPECT_TRUE(prompt_admin::ask(L"q", 18));
}

TEST_F(prompt_test, report_failure_shows_the_box_only_for_a_failure) {
  register_boxes();
  EXPECT_TRUE(prompt_admin::report_failure(L"cannot load [k]", [] {}, nullptr));
  EXPECT_TRUE(boxes.events.empty());
  EXPECT_FALSE(prompt_admin::report_failure(
      L"cannot load [k]", [] { throw orvia::logic_err(L"missing file"); }, nullptr));
  EXPECT_EQ((wstrings{L"set 0 cannot load [k]", L"summary missing file", L"detail", L"show"}), boxes.events);
}

// Two threads asking together: each set-show-answer sequence stays whole.
TEST_F(prompt_test, concurrent_questions_never_interleave_on_the_box) {
  struct checking_box : orvia::prompt {
    void set(const wchar_t* text, int) override {
      if (busy.exchange(true)) overlapped = true;
      std::this_thread::yield();
    }
    void show() override { std::this_thread::yield(); }
    bool answer() override {
      busy = false;
      return true;
    }
    std::atomic<bool> busy{false};
    std::atomic<bool> overlapped{false};
  } box;
  prompt_admin::regist_msg_box(&box);
  auto ask_many = [] {
    for (int i = 0; i < 2000; ++i) prompt_admin::ask(L"q", 18);
  };
  std::thread first(ask_many);
  std::thread second(ask_many);
  first.join();
  second.join();
  EXPECT_FALSE(box.overlapped);
}

TEST(prompt_layout, boxes_keep_their_designed_slots) {
  EXPECT_EQ(0u, slot_of(&orvia::prompt::set));
  EXPECT_EQ(1u, slot_of(&orvia::prompt::show));
  EXPECT_EQ(2u, slot_of(&orvia::prompt::answer));
  EXPECT_EQ(0u, slot_of(&orvia::err_prompt::set));
  EXPECT_EQ(1u, slot_of(&orvia::err_prompt::show));
  EXPECT_EQ(4u, slot_of(&orvia::err_prompt::summary));
  EXPECT_EQ(5u, slot_of(&orvia::err_prompt::detail));
}

}  // namespace
}  // namespace host_test
