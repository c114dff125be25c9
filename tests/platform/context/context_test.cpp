/*
 * Checks the process-wide map and the per-thread map, which hold boost::any values under
 * wide-string keys. The process map is tried through separate libraries that exchange pointers,
 * through casts of absent and wrongly typed values, and by eight writers at once. The values are
 * raw pointers, so what they point to is static or owned by the publishing library and outlives
 * its entry.
 */
#include "platform/context/context.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/context/record_libs.h"
#include "tests/platform/context/sample_counter.h"

namespace {

TEST(process_context, pointer_published_by_one_library_is_read_by_another) {
  publish_counter(42);
  EXPECT_EQ(read_counter(), 42);
  // The reader sees the very object the writer made.
  auto* counter = boost::any_cast<sample_counter*>(orvia::context::get(L"sample_counter"));
  counter->value = 7;
  EXPECT_EQ(read_counter(), 7);
  // publish_counter appends a new object to its deque, so counter still points at the older one,
  // which stays alive with value 7.
  publish_counter(9);  // a later write replaces the value
  EXPECT_EQ(read_counter(), 9);
}

TEST(process_context, record_read_across_hidden_libraries_has_one_type_in_the_process) {
  // Built with hidden visibility, each library held its own type information
  // for the records it shares through the map.
  publish_main_conf(L"/data/velmora");
  main_conf_seen seen;
  EXPECT_TRUE(read_main_conf(&seen));
  EXPECT_EQ(seen.appdata_home, L"/data/velmora");
  EXPECT_NE(seen.text.find("\"auto_login\" : 1"), std::string::npos) << seen.text;
  EXPECT_NE(seen.text.find("/data/velmora"), std::string::npos) << seen.text;
  // One type information for the record in the whole process.
  EXPECT_EQ(publisher_record_type(), reader_record_type());
  // The value's type as stored by the publisher is the reader's very object.
  EXPECT_EQ(&orvia::context::get(L"main_conf").type(), reader_record_pointer_type());
}

TEST(process_context, absent_key_and_other_type_throw_bad_any_cast) {
  EXPECT_FALSE(orvia::context::has(L"nobody_wrote_this"));
  EXPECT_THROW(boost::any_cast<int*>(orvia::context::get(L"nobody_wrote_this")), boost::bad_any_cast);
  static int number = 5;
  orvia::context::set(L"number", &number);
  EXPECT_TRUE(orvia::context::has(L"number"));
  // any_cast compares exact types, so a stored int* is refused as long*. The failed cast leaves
  // the entry as it was, and the right type still reads it.
  EXPECT_THROW(boost::any_cast<long*>(orvia::context::get(L"number")), boost::bad_any_cast);
  EXPECT_EQ(boost::any_cast<int*>(orvia::context::get(L"number")), &number);
  orvia::context::erase(L"number");
  EXPECT_FALSE(orvia::context::has(L"number"));
}

TEST(process_context, writers_on_many_threads_lose_nothing) {
  static int slots[64];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      // Thread t writes the keys from t * 8 to t * 8 + 7, so thread 3 has slot24 to slot31. No two
      // threads share a key, and only the map itself is contended.
      for (int i = 0; i < 8; ++i) orvia::context::set(L"slot" + std::to_wstring(t * 8 + i), &slots[t * 8 + i]);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(boost::any_cast<int*>(orvia::context::get(L"slot" + std::to_wstring(i))), &slots[i]);
  }
}

TEST(thread_context, each_thread_sees_only_its_own_values) {
  static int mine = 1, theirs = 2;
  orvia::thread_context::set(L"xlog", &mine);
  // Starts as true, the failing answer, so the check passes only if the thread really asked.
  bool other_saw_mine = true;
  int* other_value = nullptr;
  std::thread([&] {
    other_saw_mine = orvia::thread_context::has(L"xlog");
    orvia::thread_context::set(L"xlog", &theirs);
    other_value = boost::any_cast<int*>(orvia::thread_context::get(L"xlog"));
    orvia::thread_context::clear();
  }).join();
  EXPECT_FALSE(other_saw_mine);
  EXPECT_EQ(other_value, &theirs);
  ASSERT_TRUE(orvia::thread_context::has(L"xlog"));
  EXPECT_EQ(boost::any_cast<int*>(orvia::thread_context::get(L"xlog")), &mine);
  orvia::thread_context::clear();
  EXPECT_FALSE(orvia::thread_context::has(L"xlog"));
  EXPECT_TRUE(orvia::thread_context::get(L"xlog").empty());
}

}  // namespace
