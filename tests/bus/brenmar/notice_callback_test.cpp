// What only the platform's notice has: the callback text.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "bus/brenmar/notice_msg.h"
#include "bus/brenmar/notice_store_svc.h"
#include "bus/notice/notice_clock.h"
#include "tests/support/child_process.h"

namespace {

using orvia::notice_msg;

// The constructor given a time keeps it, while the one without takes the clock. That stamp is
// compared with a reading taken just before, and one unit more is allowed in case the clock ticks
// between the two.
TEST(notice_msg, constructors_copy_every_field_and_stamp_the_time) {
  const notice_msg timed(1234, L"cube", 2, L"title", L"content", L"open:7");
  EXPECT_EQ(timed.occur_time, 1234);
  EXPECT_EQ(timed.from, L"cube");
  EXPECT_EQ(timed.level, 2);
  EXPECT_EQ(timed.title, L"title");
  EXPECT_EQ(timed.content, L"content");
  EXPECT_EQ(timed.callback, L"open:7");
  const notice_msg copy = timed;
  EXPECT_EQ(copy.callback, L"open:7");
  const std::int64_t before = orvia::notice_now();
  const notice_msg now(L"brenmar", 1, L"t", L"c", L"cb");
  EXPECT_GE(now.occur_time, before);
  EXPECT_LE(now.occur_time, before + 1);
  EXPECT_EQ(now.callback, L"cb");
  EXPECT_EQ(notice_msg().callback, L"");
}

TEST(notice_msg, callback_is_not_stored) {
  // Declared before the store, so the folder is destroyed after it and the database file is not
  // removed while the store is open.
  test_support::temp_folder folder;
  orvia::notice_store_svc store(folder.path() + "/notice_msg.db", nullptr);
  notice_msg notice(100, L"cube", 1, L"title", L"content", L"open:7");
  EXPECT_TRUE(store.add(&notice));
  auto out = boost::make_shared<orvia::notice_msg_list>();
  ASSERT_TRUE(store.list(out, 1, 1, notice_msg::all_notices));
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0]->title, L"title");
  // The notice went in with open:7 and comes back with an empty callback, while its title
  // survives: the store drops this field.
  EXPECT_EQ((*out)[0]->callback, L"");
}

}  // namespace
