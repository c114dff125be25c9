/*
 * Checks logging from the macros down to the files. A statement goes through a holder, which pairs
 * a logger with an atomic threshold, and waits in the logger's cache until set-up ends with a
 * flush; later statements are written at once. The writer's formatters add the prefixes and the
 * line end, and its destinations receive the finished line. Tests that use own_log find their
 * lines in a vector, but only after flush_cached.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "platform/context/xlogger.h"
#include "tests/support/own_log.h"
#include "tests/support/child_process.h"

namespace {

using log_test::fixed_time;
using log_test::own_log;

// Makes the library's clock stand still so that whole lines can be compared. TearDown removes the
// clock again, or later tests would inherit the fixed time.
class log_kit : public testing::Test {
 protected:
  void SetUp() override {
    logkit::set_clock([] { return fixed_time(); });
  }
  void TearDown() override { logkit::set_clock(nullptr); }
};

namespace sample {
// Lies in a named namespace inside the unnamed one, so the expected line shows how both are
// spelled. The tag carries neither the return type nor the parameters.
void log_one_info(xlogger_holder* h) { XLOG_INFO(h) << L"cube " << 7 << " ready"; }
}  // namespace sample

TEST_F(log_kit, line_has_time_then_number_then_statement) {
  own_log log;
  log.logger.flush_cached();
  sample::log_one_info(&log.holder);
  XLOG_ERR(&log.holder) << "second";
  ASSERT_EQ(log.lines->size(), 2u);
  EXPECT_EQ((*log.lines)[0], "  2010-03-26 14:05:09  1[info : {anonymous}::sample::log_one_info] : cube 7 ready\n");
  // TEST_F turns a test into a class with a TestBody method, which is why this function name joins
  // the names of the suite and the test.
  EXPECT_EQ((*log.lines)[1],
            "  2010-03-26 14:05:09  2[err: {anonymous}::log_kit_line_has_time_then_number_then_statement_Test::TestBody]"
            " : second\n");
}

TEST_F(log_kit, time_tokens_render_with_their_widths) {
  // The argument is the nanoseconds within the second, so $mili gives 123, $micro 123456 and $nano
  // all nine digits.
  const auto when = fixed_time(123456789);
  const struct {
    const wchar_t* format;
    const wchar_t* text;
  } cases[] = {
      {L"  $yyyy-$MM-$dd $hh:$mm:$ss  ", L"  2010-03-26 14:05:09  "},
      {L"  $yyyy-$MM-$dd $hh:$mm:$ss ", L"  2010-03-26 14:05:09 "},
      {L" $yyyy-$MM-$dd $hh:$mm:$ss  ", L" 2010-03-26 14:05:09  "},
      {L"$hh:$mm.$ss ", L"14:05.09 "},
      {L"$yy/$MM", L"10/03"},
      {L"$yyyy $yy", L"2010 $yy"},  // $yy counts only without $yyyy
      {L"$ss.$mili", L"09.123"},
      {L"$micro|$nano", L"123456|123456789"},
      {L"no tokens $x", L"no tokens $x"},
  };
  for (const auto& c : cases) EXPECT_EQ(logkit::time_formatter(c.format).render(when), c.text) << c.format;
  EXPECT_EQ(logkit::time_formatter(L"$hh:$mm.$ss ").render(fixed_time() - std::chrono::hours(5) - std::chrono::seconds(2)),
            L"09:05.07 ");
}

TEST_F(log_kit, threshold_decides_which_levels_are_written) {
  // A statement is written when its level is at or above the threshold: debug passes 1000 but not
  // 2000, info passes 2000 but not 4000, and error passes 4000 but not 4001.
  const struct {
    int threshold;
    bool debug, info, error;
  } cases[] = {
      {0, true, true, true},
      {1000, true, true, true},
      {2000, false, true, true},
      {4000, false, false, true},
      {4001, false, false, false},
      {-1, false, false, false},  // unsigned comparison: -1 is above every level
  };
  for (const auto& c : cases) {
    own_log log;
    log.logger.flush_cached();
    log.level = c.threshold;
    XLOG_DBG(&log.holder) << "d";
    XLOG_INFO(&log.holder) << "i";
    XLOG_ERR(&log.holder) << "e";
    std::string tags;
    // Keeps the first letter of each line's level tag, so threshold 2000 leaves "ie" and threshold
    // 0 leaves "die".
    for (const auto& line : *log.lines) tags += line.substr(line.find('[') + 1, 1);
    std::string expected = std::string(c.debug ? "d" : "") + (c.info ? "i" : "") + (c.error ? "e" : "");
    EXPECT_EQ(tags, expected) << "threshold " << c.threshold;
  }
  // A null holder turns the statement into a no-op, so a caller need not test for one.
  xlogger_holder* none = nullptr;
  XLOG_ERR(none) << "nothing happens";
}

TEST_F(log_kit, statement_below_threshold_evaluates_nothing) {
  own_log log;
  log.logger.flush_cached();
  log.level = orvia::log_info;
  int evaluated = 0;
  // Counts its own calls. The macro has to compare the level before it evaluates the stream
  // expression, or a switched-off statement would still pay for its values.
  auto costly = [&] {
    ++evaluated;
    return std::wstring(L"costly");
  };
  XLOG_DBG(&log.holder) << costly();
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(log.lines->empty());
  XLOG_INFO(&log.holder) << costly();
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(log.lines->size(), 1u);
}

TEST_F(log_kit, narrow_text_is_utf8_and_reaches_the_line_unchanged) {
  own_log log;
  log.logger.flush_cached();
  XLOG_INFO(&log.holder) << "\xE6\x9A\x82\xE6\x97\xB6" << L" \u4E0D\u80FD" << std::string(" ok") << 'c';
  ASSERT_EQ(log.lines->size(), 1u);
  const std::string& line = log.lines->front();
  EXPECT_EQ(line.substr(line.find("] : ") + 4), "\xE6\x9A\x82\xE6\x97\xB6 \xE4\xB8\x8D\xE8\x83\xBD okc\n");
}

TEST_F(log_kit, char_pointer_and_char_array_text_is_decoded_as_utf8) {
  // Only const char* was decoded; char* and char[N] lost their UTF-8 text.
  own_log log;
  log.logger.flush_cached();
  char array[] = "\xE4\xB8\xAD|";
  const char const_array[] = "\xE6\x96\x87|";
  char* pointer = array;
  const char* const_pointer = const_array;
  wchar_t wide_array[] = L"\u4E2D|";
  wchar_t* wide_pointer = wide_array;
  XLOG_INFO(&log.holder) << array << const_array << pointer << const_pointer << wide_array << wide_pointer
                         << "\xE5\xAD\x97";
  // Bytes that are not UTF-8 become U+FFFD, as for const char*.
  char broken[] = "a\xFF" "b";
  // The byte FF cannot occur in UTF-8, so it alone becomes EF BF BD and the b after it survives.
  // The literal is split before b because \xFFb would be read as one hex escape.
  XLOG_INFO(&log.holder) << broken << static_cast<const char*>(broken);
  ASSERT_EQ(log.lines->size(), 2u);
  const auto statement = [](const std::string& line) { return line.substr(line.find("] : ") + 4); };
  EXPECT_EQ(statement((*log.lines)[0]),
            "\xE4\xB8\xAD|\xE6\x96\x87|\xE4\xB8\xAD|\xE6\x96\x87|\xE4\xB8\xAD|\xE4\xB8\xAD|\xE5\xAD\x97\n");
  EXPECT_EQ(statement((*log.lines)[1]), "a\xEF\xBF\xBD" "ba\xEF\xBF\xBD" "b\n");
}

TEST_F(log_kit, statement_whose_value_logs_is_written_whole_after_it) {
  own_log log;
  log.logger.flush_cached();
  // Runs while the outer statement is still being built, so the inner line is finished first and
  // takes number 1; the outer one is numbered when it is written. A buffer shared by both
  // statements would mix their texts.
  auto value_that_logs = [&] {
    XLOG_ERR(&log.holder) << "inner " << 2;
    return std::string("value");
  };
  XLOG_INFO(&log.holder) << "outer " << 1 << " " << value_that_logs() << " end";
  ASSERT_EQ(log.lines->size(), 2u);
  EXPECT_NE((*log.lines)[0].find("1[err: "), std::string::npos) << (*log.lines)[0];
  EXPECT_NE((*log.lines)[0].find("] : inner 2\n"), std::string::npos) << (*log.lines)[0];
  EXPECT_NE((*log.lines)[1].find("2[info : "), std::string::npos) << (*log.lines)[1];
  EXPECT_NE((*log.lines)[1].find("] : outer 1 value end\n"), std::string::npos) << (*log.lines)[1];
}

TEST_F(log_kit, lines_before_setup_come_first_numbered_at_setup) {
  logkit::logger logger;
  std::atomic<int> level{orvia::log_debug};
  xlogger_holder holder{&logger, &level};
  XLOG_INFO(&holder) << "early 1";
  XLOG_INFO(&holder) << "early 2";
  EXPECT_EQ(logger.cached_lines(), 2u);

  auto lines = std::make_shared<std::vector<std::string>>();
  // The clock moves on one minute after the early statements. Their lines show 14:06:09 and not
  // 14:05:09, because prefixes are made when the cache is flushed.
  logkit::set_clock([] { return fixed_time() + std::chrono::seconds(60); });
  auto& w = logger.get_writer();
  // Number and time each go in front of the line so far, so the one added first ends up nearest
  // the statement: this order gives "14:06:09 1[info".
  w.add_formatter(std::make_unique<logkit::number_formatter>());
  w.add_formatter(std::make_unique<logkit::time_formatter>(L"$hh:$mm:$ss "));
  w.add_formatter(std::make_unique<logkit::newline_formatter>());
  w.add_destination(std::make_unique<log_test::kept_lines>(lines));
  EXPECT_TRUE(lines->empty());  // nothing leaves the cache before set-up ends
  logger_flush_cached(&logger, &w);
  XLOG_INFO(&holder) << "late";
  logger_flush_cached(&logger, &w);  // a second flush writes nothing again

  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[0].substr(0, 10), "14:06:09 1");
  EXPECT_NE((*lines)[0].find("early 1"), std::string::npos);
  EXPECT_EQ((*lines)[1].substr(0, 10), "14:06:09 2");
  EXPECT_NE((*lines)[1].find("early 2"), std::string::npos);
  EXPECT_NE((*lines)[2].find("3[info"), std::string::npos);
}

// Builds new formatters on each call because the writer takes ownership of them. The time has no
// date and a dot before the seconds, so these lines are easy to tell from those of own_log.
std::vector<std::unique_ptr<logkit::formatter>> seer_formatters() {
  std::vector<std::unique_ptr<logkit::formatter>> formatters;
  formatters.push_back(std::make_unique<logkit::number_formatter>());
  formatters.push_back(std::make_unique<logkit::time_formatter>(L"$hh:$mm.$ss "));
  formatters.push_back(std::make_unique<logkit::newline_formatter>());
  return formatters;
}

TEST_F(log_kit, a_destination_of_another_layout_gets_one_prefix_set_of_its_own) {
  own_log log;  // the writer's own layout: the program logs' prefixes
  log.logger.get_writer().set_layout_name("program");
  log.logger.flush_cached();
  XLOG_AT_NAMED(&log.holder, orvia::log_info, "a::b") << "before";
  auto seer = std::make_shared<std::vector<std::string>>();
  auto more_seer = std::make_shared<std::vector<std::string>>();
  auto more_program = std::make_shared<std::vector<std::string>>();
  auto& w = log.logger.get_writer();
  w.add_destination(std::make_unique<log_test::kept_lines>(seer), "seer", seer_formatters());
  XLOG_AT_NAMED(&log.holder, orvia::log_info, "a::b") << "one";
  // A second destination of each layout joins it; the formatters it brings
  // are dropped.
  w.add_destination(std::make_unique<log_test::kept_lines>(more_seer), "seer", seer_formatters());
  w.add_destination(std::make_unique<log_test::kept_lines>(more_program), "program", seer_formatters());
  XLOG_AT_NAMED(&log.holder, orvia::log_info, "a::b") << "two";

  EXPECT_EQ(*log.lines, (std::vector<std::string>{"  2010-03-26 14:05:09  1[info : a::b] : before\n",
                                                  "  2010-03-26 14:05:09  2[info : a::b] : one\n",
                                                  "  2010-03-26 14:05:09  3[info : a::b] : two\n"}));
  // Each layout counts its own lines. The seer layout joined after "before", so "one" is number 2
  // for the program and number 1 here. more_seer shares the seer counter, so its first line is
  // number 2.
  EXPECT_EQ(*seer, (std::vector<std::string>{"14:05.09 1[info : a::b] : one\n", "14:05.09 2[info : a::b] : two\n"}));
  EXPECT_EQ(*more_seer, (std::vector<std::string>{"14:05.09 2[info : a::b] : two\n"}));
  EXPECT_EQ(*more_program, (std::vector<std::string>{"  2010-03-26 14:05:09  3[info : a::b] : two\n"}));
}

TEST_F(log_kit, startup_cache_of_a_log_never_set_up_is_bounded) {
  own_log log;
  log.logger.set_cache_limit(100);
  for (int i = 0; i < 250; ++i) XLOG_INFO(&log.holder) << "line " << i;
  EXPECT_EQ(log.logger.cached_lines(), 100u);
  log.logger.flush_cached();
  ASSERT_EQ(log.lines->size(), 101u);
  EXPECT_NE(log.lines->front().find("150 earlier lines were dropped"), std::string::npos) << log.lines->front();
  EXPECT_NE((*log.lines)[1].find("line 150\n"), std::string::npos);
  EXPECT_NE(log.lines->back().find("line 249\n"), std::string::npos);
}

TEST_F(log_kit, eight_threads_give_every_number_once_and_whole_lines) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/threads_main.log";
  logkit::logger logger;
  std::atomic<int> level{orvia::log_debug};
  xlogger_holder holder{&logger, &level};
  auto& w = logger.get_writer();
  w.add_formatter(std::make_unique<logkit::number_formatter>());
  w.add_formatter(std::make_unique<logkit::time_formatter>(L"  $yyyy-$MM-$dd $hh:$mm:$ss  "));
  w.add_formatter(std::make_unique<logkit::newline_formatter>());
  w.add_destination(std::make_unique<logkit::file_destination>(std::wstring(path.begin(), path.end()),
                                                               logkit::file_settings{}));
  logger.flush_cached();

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&holder, t] {
      for (int i = 0; i < 1000; ++i) XLOG_INFO(&holder) << L"thread " << t << L" line " << i;
    });
  }
  for (auto& t : threads) t.join();

  // The logger still has the file open here. The default settings flush after each line, so the
  // content is complete once the threads are joined.
  const std::string content = test_support::read_file(path);
  std::set<long> numbers;
  std::map<int, int> next_line_of_thread;
  size_t start = 0;
  int lines = 0;
  while (start < content.size()) {
    const size_t end = content.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "last line is broken";
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    ++lines;
    ASSERT_EQ(line.substr(0, 23), "  2010-03-26 14:05:09  ") << line;
    const size_t tag = line.find("[info : ");
    ASSERT_NE(tag, std::string::npos) << line;
    // The time prefix takes 23 characters: two spaces, 19 of date and time, and two spaces. The
    // digits from there to the tag are the number.
    const long number = std::stol(line.substr(23, tag - 23));
    EXPECT_EQ(number, lines) << "numbers follow the order of writing";
    numbers.insert(number);
    int thread = -1, index = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("] : ") + 4, "thread %d line %d", &thread, &index), 2) << line;
    // A thread's entry starts at 0 on first use, so its lines must come as 0, 1, 2 and so on,
    // whatever lines of other threads lie between.
    EXPECT_EQ(index, next_line_of_thread[thread]++) << "lines of one thread keep their order";
  }
  EXPECT_EQ(lines, 8000);
  ASSERT_EQ(numbers.size(), 8000u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 8000);
}

TEST_F(log_kit, file_destination_appends_or_overwrites) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/a.log";
  const std::wstring wide(path.begin(), path.end());
  {
    logkit::file_destination first(wide, logkit::file_settings{});
    first.write("one\n");
  }
  {
    logkit::file_destination again(wide, logkit::file_settings{});
    again.write("two\n");
  }
  EXPECT_EQ(test_support::read_file(path), "one\ntwo\n");
  {
    logkit::file_settings overwrite;
    overwrite.initial_overwrite = true;
    logkit::file_destination fresh(wide, overwrite);
    fresh.write("three\n");
  }
  EXPECT_EQ(test_support::read_file(path), "three\n");
  {
    logkit::file_settings buffered;
    // Without the flush the text stays in memory while the object lives, so the file still holds
    // only "three". Leaving the block closes the file and the line appears, appended because
    // initial_overwrite keeps its default.
    buffered.flush_each_line = false;
    logkit::file_destination held(wide, buffered);
    held.write("four\n");
    EXPECT_EQ(test_support::read_file(path), "three\n");
  }
  EXPECT_EQ(test_support::read_file(path), "three\nfour\n");
}

TEST_F(log_kit, file_that_cannot_be_opened_is_reported_once) {
  // Capturing starts before the constructor so that a report from either the opening or a write is
  // caught. If the phrase "log file" came twice, find and rfind would give different positions.
  testing::internal::CaptureStderr();
  logkit::file_destination missing(L"/no/such/folder/x_main.log", logkit::file_settings{});
  missing.write("lost\n");
  missing.write("lost\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(missing.is_open());
  EXPECT_NE(err.find("/no/such/folder/x_main.log"), std::string::npos);
  EXPECT_EQ(err.find("log file"), err.rfind("log file")) << "reported more than once: " << err;
}

TEST(log_ins, holders_exist_for_every_kind_from_the_start) {
  // Kinds 1 to 5 have holders, while 0 and 6, just outside the range, give nullptr. Asking again
  // for a kind must return the same holder and not a new one.
  for (int kind = 1; kind <= 5; ++kind) {
    xlogger_holder* h = log_ins(static_cast<log_def::def_t>(kind));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->logger, nullptr);
    ASSERT_NE(h->level, nullptr);
    EXPECT_EQ(h, log_ins(static_cast<log_def::def_t>(kind)));
  }
  EXPECT_NE(log_ins(log_def::main_log), log_ins(log_def::auto_log));
  EXPECT_EQ(log_ins(static_cast<log_def::def_t>(0)), nullptr);
  EXPECT_EQ(log_ins(static_cast<log_def::def_t>(6)), nullptr);
}

}  // namespace
