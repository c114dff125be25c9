// The prompt boxes: registration, the texts and kinds handed to the host's
// boxes, the fallback before registration, and the locked helpers.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/host/prompt_admin.h"
#include "tests/core/host/host_test_env.h"
#include "tests/support/hang_guard.h"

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

// One object as both of the host's boxes, shown as a real window layer
// shows them: on its GUI thread. show on that thread shows at once; show on
// another thread hands the box's texts to the GUI thread and waits until
// it has shown them. Each box shown is kept as "<type> <title> | <summary>
// | <detail>"; the GUI answers yes to the questions (type 18).
class gui_thread_boxes : public orvia::prompt, public orvia::err_prompt {
 public:
  void set(const wchar_t* text, int type) override {
    std::lock_guard<std::mutex> guard(mutex_);
    type_ = type;
    title_ = text;
    summary_.clear();
    detail_.clear();
  }
  void summary(const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    summary_ = text;
  }
  void detail(const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    detail_ = text;
  }
  void show() override {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::wstring text = std::to_wstring(type_) + L" " + title_ + L" | " + summary_ + L" | " + detail_;
    if (std::this_thread::get_id() == gui_) {
      shown_.push_back(text);
      answer_ = type_ == 18;
      return;
    }
    handed_.push_back(text);
    const std::size_t ticket = ++handed_count_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return served_count_ >= ticket; });
  }
  bool answer() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return answer_;
  }

  // Makes the calling thread the GUI thread.
  void become_gui_thread() {
    std::lock_guard<std::mutex> guard(mutex_);
    gui_ = std::this_thread::get_id();
  }
  // On the GUI thread: waits until another thread has handed a box over.
  void wait_for_a_handed_box() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !handed_.empty(); });
  }
  // On the GUI thread: shows the handed boxes until `count` have been shown.
  void serve_until_shown(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (shown_.size() < count) {
      changed_.wait(lock, [&] { return !handed_.empty(); });
      show_first_handed();
    }
  }
  // On the GUI thread: shows the handed boxes until finish_serving.
  void serve_until_finished() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !handed_.empty() || finished_; });
      if (handed_.empty()) return;
      show_first_handed();
    }
  }
  void finish_serving() {
    std::lock_guard<std::mutex> guard(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  std::vector<std::wstring> shown() {
    std::lock_guard<std::mutex> guard(mutex_);
    return shown_;
  }

 private:
  // With mutex_ held: shows the first handed box and lets its caller go.
  void show_first_handed() {
    const std::wstring text = handed_.front();
    handed_.erase(handed_.begin());
    shown_.push_back(text);
    answer_ = text.compare(0, 3, L"18 ") == 0;
    ++served_count_;
    changed_.notify_all();
  }

  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::thread::id gui_;
  int type_ = 0;
  std::wstring title_, summary_, detail_;
  bool answer_ = false;
  std::vector<std::wstring> handed_;
  std::size_t handed_count_ = 0;
  std::size_t served_count_ = 0;
  bool finished_ = false;
  std::vector<std::wstring> shown_;
};

// An upgrade question on a task thread waits for the GUI thread, which is
// reporting a cube that failed to load and an installed cube: each box is
// shown whole, and nothing waits for ever.
TEST_F(prompt_test, error_boxes_of_the_gui_thread_while_a_question_waits_for_it_never_deadlock) {
  gui_thread_boxes gui_boxes;
  prompt_admin::regist_msg_box(&gui_boxes);
  prompt_admin::regist_err_box(&gui_boxes);
  std::thread gui([&gui_boxes] {
    gui_boxes.become_gui_thread();
    gui_boxes.wait_for_a_handed_box();
    EXPECT_FALSE(prompt_admin::report_failure(
        L"cannot load [k]", [] { throw orvia::logic_err(L"missing file"); }, nullptr));
    prompt_admin::show_error(L"installed already", nullptr);
    gui_boxes.serve_until_shown(3);
  });
  bool answer = false;
  test_support::must_finish_within(std::chrono::seconds(30), "a question waiting for the GUI thread", [&answer] {
    answer = prompt_admin::ask(L"upgrade k?", 18);
  });
  gui.join();
  EXPECT_TRUE(answer);
  const wstrings shown = gui_boxes.shown();
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ(L"18 upgrade k? |  | ", shown[0]);
  EXPECT_EQ(0u, shown[1].find(L"0 cannot load [k] | missing file | ")) << platform::wide_to_utf8(shown[1]);
  EXPECT_GT(shown[1].size(), std::wstring(L"0 cannot load [k] | missing file | ").size()) << "with its detail";
  EXPECT_EQ(L"0 installed already |  | ", shown[2]);
}

// While an upgrade question waits for the GUI thread, every reload adds its
// error boxes: identical ones are shown once, and no more than the bound
// wait; the rest are logged.
TEST_F(prompt_test, error_boxes_waiting_behind_a_question_are_merged_and_bounded) {
  gui_thread_boxes gui_boxes;
  prompt_admin::regist_msg_box(&gui_boxes);
  prompt_admin::regist_err_box(&gui_boxes);
  const std::size_t bound = prompt_admin::max_waiting_error_boxes;
  std::thread gui([&gui_boxes, bound] {
    gui_boxes.become_gui_thread();
    gui_boxes.wait_for_a_handed_box();
    for (int reload = 0; reload < 50; ++reload) {
      prompt_admin::report_failure(
          L"cannot load [k]", [] { throw orvia::logic_err(L"missing file"); }, nullptr);
      prompt_admin::show_error(L"installed already", nullptr);
    }
    for (std::size_t i = 0; i < bound + 5; ++i)
      prompt_admin::show_error((L"cannot load [c" + std::to_wstring(i) + L"]").c_str(), L"gone");
    gui_boxes.serve_until_finished();
  });
  bool answer = false;
  test_support::must_finish_within(std::chrono::seconds(60), "a question waiting for the GUI thread", [&answer] {
    answer = prompt_admin::ask(L"upgrade k?", 18);
  });
  gui_boxes.finish_serving();
  gui.join();
  EXPECT_TRUE(answer);
  const wstrings shown = gui_boxes.shown();
  ASSERT_EQ(1 + bound, shown.size());
  EXPECT_EQ(L"18 upgrade k? |  | ", shown[0]);
  EXPECT_EQ(0u, shown[1].find(L"0 cannot load [k] | missing file | ")) << platform::wide_to_utf8(shown[1]);
  EXPECT_EQ(L"0 installed already |  | ", shown[2]);
  for (std::size_t i = 3; i <= bound; ++i)
    EXPECT_EQ(L"0 cannot load [c" + std::to_wstring(i - 3) + L"] | gone | ", shown[i]);
  for (std::size_t i = bound - 2; i < bound + 5; ++i)
    EXPECT_TRUE(logged("error box not shown, " + std::to_string(bound) + " wait already: cannot load [c" +
                       std::to_string(i) + "] | gone"))
        << i;
  EXPECT_TRUE(logged("error box shown once for 50 like it: cannot load [k]"));
}

// The GUI thread that a task thread's box waits for asks a question itself:
// waiting for its turn would wait on itself.
TEST_F(prompt_test, a_question_of_the_gui_thread_while_a_box_waits_for_it_is_refused_and_logged) {
  gui_thread_boxes gui_boxes;
  prompt_admin::regist_msg_box(&gui_boxes);
  prompt_admin::regist_err_box(&gui_boxes);
  bool gui_answer = true;
  std::thread gui([&gui_boxes, &gui_answer] {
    gui_boxes.become_gui_thread();
    prompt_admin::regist_box_thread(std::this_thread::get_id());
    gui_boxes.wait_for_a_handed_box();
    gui_answer = prompt_admin::ask(L"restart now?", 18);
    gui_boxes.serve_until_shown(1);
  });
  bool answer = false;
  test_support::must_finish_within(std::chrono::seconds(60), "a question waiting for the GUI thread", [&answer] {
    answer = prompt_admin::ask(L"upgrade k?", 18);
  });
  gui.join();
  EXPECT_TRUE(answer);
  EXPECT_FALSE(gui_answer);
  EXPECT_EQ((wstrings{L"18 upgrade k? |  | "}), gui_boxes.shown());
  EXPECT_TRUE(logged("question refused: the thread the boxes are shown on asked while another box is shown: "
                     "restart now?"));
}

// A box whose show asks again on its own thread (a handler run by the
// box's own loop): the inner question is refused, not waited for.
TEST_F(prompt_test, a_question_asked_from_inside_a_shown_box_is_refused_and_logged) {
  struct asking_box : orvia::prompt {
    void set(const wchar_t* text, int) override { texts.push_back(text); }
    void show() override {
      if (texts.size() == 1) inner = prompt_admin::ask(L"inner?", 18);
    }
    bool answer() override { return true; }
    std::vector<std::wstring> texts;
    bool inner = true;
  } box;
  prompt_admin::regist_msg_box(&box);
  bool outer = false;
  test_support::must_finish_within(std::chrono::seconds(60), "a question asked inside a box",
                                   [&outer] { outer = prompt_admin::ask(L"outer?", 18); });
  EXPECT_TRUE(outer);
  EXPECT_FALSE(box.inner);
  EXPECT_EQ((wstrings{L"outer?"}), box.texts);
  EXPECT_TRUE(logged("question refused: asked while this thread shows a box: inner?"));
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
