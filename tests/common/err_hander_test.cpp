/*
 * Checks the guarded calls that turn a thrown object into a log line, an optional error box and a
 * false result, and the check macros that throw such objects. A log test builds a log of its own,
 * calls flush_cached, runs a throwing callable, then compares the text after the line's bracketed
 * tag with what the thrown type should give. Tables pair thrown objects with guarded calls, so
 * that the entry points are held to one wording. The check macro tests read the items attached to
 * the error directly, above all the errno, which must be the one the failed call left.
 */
#include "common/err_hander.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/check.h"
#include "platform/text.h"
#include "tests/support/own_log.h"

namespace {

// An error box that keeps what it was told.
struct recording_box : orvia::err_prompt {
  // Starts as a marker and not as an empty text, so that a box which was never told anything
  // differs from one that was given L"".
  std::wstring summary_text = L"(unset)";
  std::wstring detail_text = L"(unset)";
  int shown = 0;
  void set(const wchar_t*, int) override {}
  void show() override { ++shown; }
  // The text is copied into the box, so it can still be read after the guard has returned and the
  // thrown object is gone.
  void summary(const wchar_t* text) override { summary_text = text; }
  void detail(const wchar_t* text) override { detail_text = text; }
};

// Overrides show() alone, so the texts handed over before the failure stay readable in the base.
struct throwing_box : recording_box {
  void show() override { throw std::runtime_error("the host's box failed"); }
};

// The summary expected for conf_err and remote_err in place of their own message: L"bad main.json"
// must not reach the summary.
const std::wstring kCloudReason = L"\u6682\u65F6\u4E0D\u80FD\u8BBF\u95EE\u4E91\u7AEF\u670D\u52A1";
// The summary expected when the thrown object is no std::exception, such as the int 7.
const std::wstring kUnknownReason = L"\u672A\u77E5\u7684\u539F\u56E0";

// Drops what stands before the first '[', so comparisons don't depend on it: "xx [err: f] :
// boom\n" gives "[err: f] : boom\n". On a line without '[' find gives npos, and substr then throws
// std::out_of_range.
std::string statement_of(const std::string& line) { return line.substr(line.find('[')); }

// One thrown object and what the log and the box must hold for it. The logged text is matched by
// its start and by a contained piece; an empty string in either place matches any text.
struct guarded_case {
  const char* name;
  // It has to be a boost::function: calling an empty one throws boost::bad_function_call, whose
  // text the last row of the table expects.
  boost::function<void()> body;
  const char* logged_starts;        // what the failure text starts with
  const char* logged_contains;      // a piece of it
  std::wstring summary;             // "" means: the diagnostic text must not be used
  // True for the rows that throw an error of the orvia family, where the box's detail repeats the
  // logged text.
  bool detail_is_logged_text;
};

// The summary depends on what was caught: a fixed reason for conf_err and remote_err, the own
// message for a plain orvia_err, the what() text for a standard exception, and a fixed reason for
// anything else.
TEST(err_hander, call_proc_branches_by_what_was_thrown) {
  // In the runtime_error row the bytes E6 BB A1 are the UTF-8 form of U+6EE1: the log must keep
  // the bytes, while the box must get the converted wide character.
  const guarded_case cases[] = {
      {"conf_err", [] { throw orvia::conf_err(L"bad main.json"); }, "", "orvia::conf_err", kCloudReason, true},
      {"remote_err", [] { throw orvia::remote_err(L"404"); }, "", "orvia::remote_err", kCloudReason, true},
      {"default brenmar_err", [] { throw orvia::brenmar_err(); }, "", "orvia::brenmar_err", L"", true},
      {"plain orvia_err", [] { throw orvia::orvia_err(L"own words"); }, "", "std::exception", L"own words", true},
      {"runtime_error", [] { throw std::runtime_error("disk \xE6\xBB\xA1"); }, "disk \xE6\xBB\xA1", "",
       L"disk \u6EE1", false},
      {"int", [] { throw 7; }, "UNKONW ERR", "", kUnknownReason, false},
      {"empty function", boost::function<void()>(), "call to empty boost::function", "", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_test::own_log log;
    log.logger.flush_cached();
    recording_box box;
    EXPECT_FALSE(orvia::err_hander::call_proc(c.body, &box, &log.holder));
    // An ASSERT, because front() on an empty container below would be undefined behaviour.
    ASSERT_EQ(log.lines->size(), 1u);
    const std::string statement = statement_of(log.lines->front());
    const std::string prefix = "[err: orvia::err_hander::call_proc] : ";
    ASSERT_EQ(statement.substr(0, prefix.size()), prefix);
    // Takes away the prefix and the final newline, which leaves the failure text alone, for
    // example "UNKONW ERR" in the int row.
    const std::string text = statement.substr(prefix.size(), statement.size() - prefix.size() - 1);
    // Cuts the text to the length of the expected start, so an empty start compares "" with "" and
    // passes.
    EXPECT_EQ(text.substr(0, std::string(c.logged_starts).size()), c.logged_starts);
    EXPECT_NE(text.find(c.logged_contains), std::string::npos) << text;
    EXPECT_EQ(box.shown, 1);
    // For the empty function the table's summary is not used. The box must show one text in both
    // places, and the two are compared with each other.
    if (std::string(c.name) == "empty function") {
      EXPECT_EQ(box.summary_text, box.detail_text);
    } else {
      EXPECT_EQ(box.summary_text, c.summary);
    }
    // The runtime_error row takes neither branch, so its detail is left unchecked.
    if (c.detail_is_logged_text) {
      EXPECT_EQ(platform::wide_to_utf8(box.detail_text), text);
    } else if (std::string(c.name) == "int") {
      // The guard has to set an empty detail itself, since the box would otherwise still hold
      // L"(unset)".
      EXPECT_EQ(box.detail_text, L"");
    }
  }
}

// A plain throw attaches no items, so the diagnostic text names the type but no tag. The wide
// message is not part of that text either, which is why it must not turn up in the log.
TEST(err_hander, plain_error_diagnostic_has_type_and_no_items) {
  log_test::own_log log;
  log.logger.flush_cached();
  orvia::err_hander::call_proc([] { throw orvia::orvia_err(L"secret words"); }, &log.holder);
  const std::string line = log.lines->front();
  EXPECT_NE(line.find("orvia::orvia_err"), std::string::npos) << line;
  EXPECT_EQ(line.find("tag_express"), std::string::npos) << line;
  EXPECT_EQ(line.find("secret words"), std::string::npos) << "the message is never logged";
}

// The counter shows that each of the two succeeding callables ran once. A null log or box must be
// passed over, while the result still tells that something was thrown.
TEST(err_hander, success_and_null_log_and_null_box) {
  int runs = 0;
  EXPECT_TRUE(orvia::err_hander::call_proc([&] { ++runs; }, nullptr));
  // With three arguments the box comes second and the log third; the two-argument form in the next
  // line takes the log alone.
  EXPECT_FALSE(orvia::err_hander::call_proc([] { throw 1; }, nullptr, nullptr));
  EXPECT_FALSE(orvia::err_hander::call_proc([] { throw orvia::conf_err(); }, nullptr));
  orvia::err_hander::call_proc_void([&] { ++runs; }, nullptr);
  EXPECT_EQ(runs, 2);
}

// Here show() throws while the guard is already dealing with the first error. The guard must
// absorb that too and answer false; the summary L"x" proves that the text was handed over before
// show() ran.
TEST(err_hander, box_that_throws_does_not_break_the_guard) {
  throwing_box box;
  EXPECT_FALSE(orvia::err_hander::call_proc([] { throw orvia::logic_err(L"x"); }, &box, nullptr));
  EXPECT_EQ(box.summary_text, L"x");
}

// A returned false and a throw give the same result, so only the log tells them apart: the first
// writes nothing, the second one line.
TEST(err_hander, com_call_proc_returns_the_result_or_false) {
  log_test::own_log log;
  log.logger.flush_cached();
  EXPECT_TRUE(orvia::err_hander::com_call_proc([] { return true; }, &log.holder));
  EXPECT_FALSE(orvia::err_hander::com_call_proc([] { return false; }, &log.holder));
  EXPECT_TRUE(log.lines->empty()) << "a plain false is not a failure";
  // The return type must be spelled out: a lambda that only throws would be deduced as void and
  // would not fit a callable that returns bool.
  EXPECT_FALSE(orvia::err_hander::com_call_proc([]() -> bool { throw std::logic_error("boom"); }, &log.holder));
  ASSERT_EQ(log.lines->size(), 1u);
  EXPECT_EQ(statement_of(log.lines->front()), "[err: orvia::err_hander::com_call_proc] : boom\n");
}

// jscmd_call gives nothing back to test, so the argument is observed through seen and the failure
// through the log. The debug line with the command must come first, so that the error line after
// it can be matched to a command.
TEST(err_hander, jscmd_call_logs_the_command_before_the_failure) {
  log_test::own_log log;
  log.logger.flush_cached();
  int seen = 0;
  // seen is set before the throw, so 42 shows that the argument arrived even though the call
  // failed.
  orvia::err_hander::jscmd_call("get_will_ripe", [&](int a) -> int { seen = a; throw 3; }, 42, &log.holder);
  EXPECT_EQ(seen, 42);
  ASSERT_EQ(log.lines->size(), 2u);
  EXPECT_EQ(statement_of((*log.lines)[0]), "[dbg: orvia::err_hander::jscmd_call] : jscmd: get_will_ripe\n");
  EXPECT_EQ(statement_of((*log.lines)[1]), "[err: orvia::err_hander::jscmd_call] : UNKONW ERR\n");

  // At this level the debug line is held back, and a command that succeeds writes nothing else, so
  // the count stays at 2.
  log.level = orvia::log_info;
  orvia::err_hander::jscmd_call("quiet", [](int) { return 0; }, 0, &log.holder);
  EXPECT_EQ(log.lines->size(), 2u);
}

// The diagnostic text Boost gives an error of the family that was never
// thrown from a located throw: what each guarded call must log for it.
template <class Err>
std::string diagnostic_of(const Err& err) {
  // A plain throw attaches no file, function or line, so an object that is only built here and an
  // equal one thrown that way give the same text.
  return boost::diagnostic_information(err);
}

// One thrown object and the failure text every guarded call logs for it.
struct thrown_case {
  const char* name;
  std::function<void()> raise;  // empty: the guarded callable holds nothing
  // The complete text after the prefix, without the newline, which the test appends itself.
  std::string logged;
};

// For the orvia family the expected text is computed from an object of the same class and not
// written out, so the table follows Boost's own wording.
std::vector<thrown_case> thrown_cases() {
  // The http_parse_err row throws with L"token" but takes its expected text from an object without
  // a message: the two must agree, because the message is not part of the diagnostic text.
  return {
      {"conf_err", [] { throw orvia::conf_err(L"bad main.json"); }, diagnostic_of(orvia::conf_err(L"bad main.json"))},
      {"remote_err", [] { throw orvia::remote_err(L"404"); }, diagnostic_of(orvia::remote_err(L"404"))},
      {"default brenmar_err", [] { throw orvia::brenmar_err(); }, diagnostic_of(orvia::brenmar_err())},
      {"plain orvia_err", [] { throw orvia::orvia_err(L"own words"); }, diagnostic_of(orvia::orvia_err(L"own words"))},
      {"http_parse_err", [] { throw orvia::http_parse_err(L"token"); }, diagnostic_of(orvia::http_parse_err())},
      {"runtime_error", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"int", [] { throw 7; }, "UNKONW ERR"},
      {"empty function", nullptr, "call to empty boost::function"},
  };
}

// Every guarded call, run on one thrown case: its result and the log it wrote.
struct guarded_call {
  const char* name;
  const char* logged_as;  // the function name of its failure line
  std::function<bool(const thrown_case&, xlogger_holder*)> run;  // true: it answered as a failure should
};

// Each entry fits one guarded call to the common run signature: it puts raise into a
// boost::function of the type that call takes and turns the outcome into one bool.
std::vector<guarded_call> guarded_calls() {
  return {
      {"jscmd_call", "orvia::err_hander::jscmd_call",
       [](const thrown_case& c, xlogger_holder* log) {
         boost::function<int(int)> fn;
         // The wrapping lambda is never empty itself, so it is assigned only if raise holds
         // something. Otherwise fn stays empty and calling it throws the Boost error that the
         // "empty function" case expects. The return 0 is there for the lambda's type only, as
         // each raise in the table throws.
         if (c.raise) fn = [raise = c.raise](int) -> int { raise(); return 0; };
         orvia::err_hander::jscmd_call("cmd", fn, 1, log);
         return true;  // nothing to answer
       }},
      {"com_call_proc", "orvia::err_hander::com_call_proc",
       [](const thrown_case& c, xlogger_holder* log) {
         boost::function<bool()> fn;
         // Returns true if raise() comes back without throwing, so that a lost throw makes
         // com_call_proc answer true and the entry answer false.
         if (c.raise) fn = [raise = c.raise]() -> bool { raise(); return true; };
         return !orvia::err_hander::com_call_proc(fn, log);
       }},
      {"call_proc", "orvia::err_hander::call_proc",
       [](const thrown_case& c, xlogger_holder* log) {
         boost::function<void()> fn;
         // raise already has the signature needed and goes in without a wrapper, but an empty one
         // is still left out so that fn itself stays empty.
         if (c.raise) fn = c.raise;
         return !orvia::err_hander::call_proc(fn, log);
       }},
      {"call_proc with a box", "orvia::err_hander::call_proc",
       [](const thrown_case& c, xlogger_holder* log) {
         boost::function<void()> fn;
         if (c.raise) fn = c.raise;
         recording_box box;
         // The left side of && runs first, so shown is read after the guard is done. The box is
         // new for each run, which makes 1 the exact count for this call.
         return !orvia::err_hander::call_proc(fn, &box, log) && box.shown == 1;
       }},
      {"call_proc with a null box", "orvia::err_hander::call_proc",
       [](const thrown_case& c, xlogger_holder* log) {
         boost::function<void()> fn;
         if (c.raise) fn = c.raise;
         return !orvia::err_hander::call_proc(fn, nullptr, log);
       }},
      {"call_proc_void", "orvia::err_hander::call_proc",
       [](const thrown_case& c, xlogger_holder* log) {
         boost::function<void()> fn;
         if (c.raise) fn = c.raise;
         // Its failure is logged under the name of call_proc, as logged_as says. There is no
         // result to judge, so the entry answers true and leaves the check to the log.
         orvia::err_hander::call_proc_void(fn, log);
         return true;
       }},
  };
}

// Six guarded calls with eight thrown objects make 48 pairs. Each pair gets a fresh log and is run
// three times: with the log open, with no log, and with a level above error.
TEST(err_hander, every_guarded_call_logs_one_error_line_per_thrown_object) {
  for (const auto& call : guarded_calls()) {
    for (const auto& c : thrown_cases()) {
      SCOPED_TRACE(std::string(call.name) + " / " + c.name);
      log_test::own_log log;
      log.logger.flush_cached();
      log.level = orvia::log_info;  // no jscmd debug line: only the failure
      EXPECT_TRUE(call.run(c, &log.holder));
      ASSERT_EQ(log.lines->size(), 1u);
      EXPECT_EQ(statement_of(log.lines->front()), "[err: " + std::string(call.logged_as) + "] : " + c.logged + "\n");

      // A null log suppresses the line and changes no result.
      EXPECT_TRUE(call.run(c, nullptr));
      // A log that admits no error lines gets none.
      log.level = orvia::log_error + 1;
      EXPECT_TRUE(call.run(c, &log.holder));
      // The count is 1 and not 0 because the line of the first run is still there.
      EXPECT_EQ(log.lines->size(), 1u);
    }
  }
}

TEST(err_hander, check_helper_error_logs_and_shows_its_attached_items) {
  // CHECK_THROW stands two lines below this one, and its line number must appear in the log.
  // Putting a line between them, or taking one out, makes the test fail unless the 2 is changed
  // too.
  const int line = __LINE__ + 2;
  const auto fail = [] {
    CHECK_THROW(::rmdir("/no/such/folder/here"), -1, orvia::brenmar_err(L"rmdir"));
  };
  log_test::own_log log;
  log.logger.flush_cached();
  recording_box box;
  EXPECT_FALSE(orvia::err_hander::call_proc(fail, &box, &log.holder));
  ASSERT_EQ(log.lines->size(), 1u);
  const std::string logged = log.lines->front();
  // The pieces are looked for one by one, so neither their order nor the layout around them is
  // fixed by this test.
  for (const std::string& piece : {std::string("::rmdir(\"/no/such/folder/here\")"), std::string("orvia::tag_function_"),
                                  std::string("orvia::tag_line_"),
                                  std::to_string(line), std::string("orvia::tag_errno_"),
                                  std::to_string(ENOENT), std::string("orvia::brenmar_err")}) {
    EXPECT_NE(logged.find(piece), std::string::npos) << piece << " in " << logged;
  }
  EXPECT_EQ(box.summary_text, L"rmdir");
  const std::string prefix = "[err: orvia::err_hander::call_proc] : ";
  // Log and box must carry the same text: the wide detail, turned back into UTF-8 and put between
  // prefix and newline, has to rebuild the logged statement exactly.
  EXPECT_EQ(prefix + platform::wide_to_utf8(box.detail_text) + "\n", statement_of(logged));
}

namespace sample {
// A named function in a nested namespace, so that the function name recorded by the macro can be
// compared in full.
int rename_missing() {
  return CHECK_THROW(::rename("/no/such/file", "/no/such/other"), -1, orvia::brenmar_err(L"rename"));
}
}  // namespace sample

TEST(check_helpers, check_throw_carries_expression_function_line_and_errno) {
  try {
    sample::rename_missing();
    FAIL() << "nothing thrown";
  } catch (const orvia::brenmar_err& e) {
    // The expression is kept as source text, with its quotes, so editing the call in
    // rename_missing means editing this string as well.
    EXPECT_STREQ(*boost::get_error_info<orvia::tag_express>(e), "::rename(\"/no/such/file\", \"/no/such/other\")");
    // The recorded name has neither return type nor parameter list, and the unnamed namespace
    // appears as {anonymous}.
    EXPECT_EQ(*boost::get_error_info<orvia::tag_function>(e), "{anonymous}::sample::rename_missing");
    EXPECT_GT(*boost::get_error_info<orvia::tag_line>(e), 0);
    EXPECT_EQ(*boost::get_error_info<orvia::tag_errno>(e), static_cast<unsigned long>(ENOENT));
    EXPECT_STREQ(e.msg(), L"rename");
  }
}

// Sets errno as a failing system call would and answers `result`.
template <class T>
T failing_call(T result, int error) {
  errno = error;
  return result;
}

namespace sample {
// The null message leaves error_text nothing to quote, so it has to fall back on the type and the
// failed check. The checked expression is the literal false, which is why the text reads "false
// failed".
void cloud_call_refused() { CHECK_TRUE(orvia::nimbra_err, false, nullptr); }
int open_missing() { return CHECK_THROW(::open("/no/such/file", O_RDONLY), -1, orvia::sys_err()); }
}  // namespace sample

// error_text prefers the error's own message. Without one it builds a text from the type, the
// function and the failed expression, and adds the system's wording if an errno was recorded. An
// error with no items gives its type name alone, and a standard exception its what() text.
TEST(error_text, error_without_a_message_is_told_by_its_type_and_the_failed_check) {
  // The open_missing text is made of "orvia::sys_err", " in " with the function, ": " with the
  // expression, " failed: " and the strerror text. cloud_call_refused ends at "failed", since
  // CHECK_TRUE records no errno. Calling strerror here keeps the C library's wording out of the
  // table.
  const struct {
    const char* what;
    std::function<void()> raise;
    std::wstring text;
  } cases[] = {
      {"own message", [] { throw orvia::conf_err(L"load conf failed! content : /x/main.json"); },
       L"load conf failed! content : /x/main.json"},
      {"check without a message", [] { sample::cloud_call_refused(); },
       L"orvia::nimbra_err in {anonymous}::sample::cloud_call_refused: false failed"},
      {"check with errno", [] { sample::open_missing(); },
       L"orvia::sys_err in {anonymous}::sample::open_missing: ::open(\"/no/such/file\", O_RDONLY) failed: " +
           platform::utf8_to_wide(std::strerror(ENOENT))},
      {"bare error of the family", [] { throw orvia::remote_err(); }, L"orvia::remote_err"},
      {"standard error", [] { throw std::runtime_error("disk full"); }, L"disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
      // The error arrives as a std::exception, so error_text must find its real type and attached
      // items at run time.
      EXPECT_EQ(orvia::error_text(e), c.text);
    }
  }
}

// The checked call leaves a nonzero errno in each row, so a recorded 0 means that the helper did
// not take it over.
TEST(check_helpers, only_check_throw_and_check_hresult_record_the_errno_of_the_failed_call) {
  struct errno_case {
    const char* name;
    std::function<void()> check;
    unsigned long recorded;
  };
  // The rows fail for different reasons: CHECK_THROW and CHECK_NOT_FAIL when the result equals the
  // given value (0 and 0), CHECK_EXPECTED when it differs (1 and 0), CHECK_TRUE on false, and
  // CHECK_HRESULT because 0x80070005 has its top bit set and is negative as an HRESULT.
  const errno_case cases[] = {
      {"check_throw", [] { CHECK_THROW(failing_call(0, EACCES), 0, orvia::sys_err(L"x")); }, EACCES},
      {"check_hresult",
       [] { CHECK_HRESULT(failing_call(static_cast<HRESULT>(0x80070005), EPERM), orvia::run_err(L"x")); }, EPERM},
      {"check_not_fail", [] { CHECK_NOT_FAIL(failing_call(0, EACCES), 0, orvia::sys_err(L"x")); }, 0},
      {"check_expected", [] { CHECK_EXPECTED(failing_call(1, EACCES), 0, orvia::sys_err(L"x")); }, 0},
      {"check_true", [] { CHECK_TRUE(orvia::logic_err, failing_call(false, EACCES), L"x"); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.check();
      ADD_FAILURE() << "nothing thrown";
    } catch (const orvia::orvia_err& e) {
      // The item must be attached even where it holds 0. The ASSERT also protects the next line,
      // which reads through the pointer.
      ASSERT_NE(boost::get_error_info<orvia::tag_errno>(e), nullptr);
      EXPECT_EQ(*boost::get_error_info<orvia::tag_errno>(e), c.recorded);
      ASSERT_NE(boost::get_error_info<orvia::tag_express>(e), nullptr);
      EXPECT_NE(std::string(*boost::get_error_info<orvia::tag_express>(e)).find("failing_call("), std::string::npos);
      EXPECT_STREQ(e.msg(), L"x");
    }
  }
}

// An error whose construction changes errno, as one that formats its text
// or allocates may.
struct errno_changing_err : orvia::sys_err {
  // ERANGE is not the errno the tests expect, so a helper that reads errno after building this
  // error is found out.
  explicit errno_changing_err(const wchar_t* message) : orvia::sys_err(message) { errno = ERANGE; }
};

// A result whose copy changes errno, handed back by reference: the helper's
// copy of it is made between the call and the helper's body.
struct errno_changing_handle {
  // Equal to the failure value -1 in the check, so a default handle already counts as a failed
  // call.
  int fd = -1;
  errno_changing_handle() = default;
  // fd is carried over so that the copy still equals -1 and the check still fails; errno alone is
  // disturbed. Declaring this constructor removes the implicit default one, hence the line above.
  errno_changing_handle(const errno_changing_handle& other) : fd(other.fd) { errno = ERANGE; }
  bool operator==(int value) const { return fd == value; }
};

const errno_changing_handle& failing_open(int error) {
  // Static, so the returned reference stays valid, and built before errno is set in the next line.
  static const errno_changing_handle handle;
  errno = error;
  return handle;
}

// Whatever the compiler builds between the checked call and the helper (the
// error object, the failure value: g++ builds them before the call, clang
// after it; a copy of the result) must not change the errno recorded.
TEST(check_helpers, recorded_errno_is_the_failed_calls_own) {
  const struct {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"check_throw", [] { CHECK_THROW(failing_call(-1, EACCES), -1, errno_changing_err(L"x")); }},
      {"check_throw, error built first",
       [] {
         // This leaves ERANGE in errno before the checked call runs; the call then overwrites it
         // with EACCES, which must survive until it is recorded.
         const errno_changing_err built(L"x");
         CHECK_THROW(failing_call(-1, EACCES), -1, built);
       }},
      {"check_throw, failure value changes errno",
       [] { CHECK_THROW(failing_call(-1, EACCES), failing_call(-1, ERANGE), orvia::sys_err(L"x")); }},
      {"check_throw, result copied", [] { CHECK_THROW(failing_open(EACCES), -1, orvia::sys_err(L"x")); }},
      {"check_hresult",
       [] { CHECK_HRESULT(failing_call(static_cast<HRESULT>(0x80070005), EACCES), errno_changing_err(L"x")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.check();
      ADD_FAILURE() << "nothing thrown";
    } catch (const orvia::sys_err& e) {
      ASSERT_NE(boost::get_error_info<orvia::tag_errno>(e), nullptr);
      // EACCES comes from the checked call alone. The other code in these rows sets ERANGE, so an
      // errno read too late shows up as that value.
      EXPECT_EQ(*boost::get_error_info<orvia::tag_errno>(e), static_cast<unsigned long>(EACCES));
    }
  }
}

TEST(check_helpers, each_helper_throws_the_callers_class_when_its_check_fails) {
  int* null = nullptr;
  EXPECT_THROW(CHECK_NOT_FAIL(null, nullptr, orvia::sys_err(L"init")), orvia::sys_err);
  EXPECT_THROW(CHECK_EXPECTED(5, 0, orvia::remote_err(L"code")), orvia::remote_err);
  EXPECT_THROW(CHECK_TRUE(orvia::nimbra_err, 1 == 2, L"get failed"), orvia::nimbra_err);
  // 0x80004005 has the top bit set, so it is negative as an HRESULT and counts as a failure.
  EXPECT_THROW(CHECK_HRESULT(static_cast<HRESULT>(0x80004005), orvia::cube_err(L"create")), orvia::cube_err);
  // Caught as the base, it is still the caller's class.
  try {
    CHECK_NOT_FAIL(null, nullptr, orvia::conf_err(L"x"));
  } catch (const orvia::orvia_err& e) {
    // A helper that threw a copy made through the base class would have cut the error down to
    // orvia_err, and the cast would give null.
    EXPECT_NE(dynamic_cast<const orvia::conf_err*>(&e), nullptr);
    EXPECT_EQ(*boost::get_error_info<orvia::tag_errno>(e), 0u);
  }
  // Passing checks hand the value back and throw nothing.
  int value = 3;
  // A passing check is an expression with the checked value, so callers can use it in place, as
  // rename_missing does in its return. For an HRESULT this covers success codes other than 0, such
  // as the 1 below.
  EXPECT_EQ(CHECK_NOT_FAIL(&value, nullptr, orvia::sys_err()), &value);
  EXPECT_EQ(CHECK_EXPECTED(0, 0, orvia::sys_err()), 0);
  EXPECT_EQ(CHECK_HRESULT(1, orvia::sys_err()), 1);
  EXPECT_NO_THROW(CHECK_TRUE(orvia::sys_err, true, L"fine"));
}

}  // namespace
