/*
 * Pins the types and memory order of the hub's signals, then checks how they fire, when their
 * slots go away and how the hub keeps named data between calls. Most tests build a hub of their
 * own, so slots and kept data do not leak from one to another; the test of the shared hub has to
 * disconnect its slot itself. Kept data goes in under a name, comes back as a boost::any and is
 * empty once cleared. The last test fixes the text of the keys made for data kept without a name.
 */
#include "bus/brenmar/neo.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <vector>

namespace {

using orvia::neo;

// Compares the whole signal type, so a signal with a combiner or mutex other than the default
// fails as well as one with other arguments.
template <class Signal, class Signature>
constexpr bool has_signature = std::is_same_v<Signal, boost::signals2::signal<Signature>>;

// The signatures are checked while compiling: a changed one stops the build instead of failing at
// run time.
TEST(neo, has_the_22_signals_with_their_signatures) {
  static_assert(has_signature<decltype(neo::login_ok), void(orvia::user_profile*)>);
  static_assert(has_signature<decltype(neo::check_cubes), void()>);
  static_assert(has_signature<decltype(neo::login_refused), void(std::wstring*)>);
  static_assert(has_signature<decltype(neo::env_restarted), void()>);
  static_assert(has_signature<decltype(neo::login_failed), void()>);
  static_assert(has_signature<decltype(neo::spare_profile), void(orvia::user_profile*)>);
  static_assert(has_signature<decltype(neo::settings_changed), void(orvia::brenmar_conf*)>);
  static_assert(has_signature<decltype(neo::spare_cube_items), void(orvia::cube_item_list*)>);
  static_assert(has_signature<decltype(neo::cube_removed), void(orvia::cube_item*)>);
  static_assert(has_signature<decltype(neo::cube_item_loaded), void(orvia::cube_item*)>);
  static_assert(has_signature<decltype(neo::cube_installed), void(orvia::cube_item*)>);
  static_assert(has_signature<decltype(neo::cube_downloaded), void(orvia::cube_item*)>);
  static_assert(has_signature<decltype(neo::cube_loaded), void(orvia::cube*)>);
  static_assert(has_signature<decltype(neo::cube_unloaded), void(orvia::cube*)>);
  static_assert(has_signature<decltype(neo::uninstall_cube), void(orvia::cube_item*, layout::cmd_t)>);
  static_assert(has_signature<decltype(neo::cube_upgraded), void(orvia::cube_item*)>);
  static_assert(has_signature<decltype(neo::spare_text), void(std::wstring*)>);
  static_assert(has_signature<decltype(neo::spare_pointer), void(void*)>);
  static_assert(has_signature<decltype(neo::reload_cubes), void()>);
  static_assert(has_signature<decltype(neo::stop_request), void()>);
  static_assert(has_signature<decltype(neo::accept_realtime_task),
                              void(boost::shared_ptr<orvia::task>, orvia::task_def::task_run_t)>);
  static_assert(has_signature<decltype(neo::accept_auto_task), void(int, boost::shared_ptr<orvia::task>, int)>);

  // Declaration order is the order of the members in memory.
  neo hub;
  // The list is kept by hand in declaration order; a signal added to the hub has to be added here
  // too. Each address must be higher than the one before, so swapping two members fails at the
  // index of the later one.
  const std::vector<const void*> members = {
      &hub.login_ok,         &hub.check_cubes,     &hub.login_refused,    &hub.env_restarted,
      &hub.login_failed,     &hub.spare_profile,   &hub.settings_changed, &hub.spare_cube_items,
      &hub.cube_removed,     &hub.cube_item_loaded, &hub.cube_installed,  &hub.cube_downloaded,
      &hub.cube_loaded,      &hub.cube_unloaded,   &hub.uninstall_cube,   &hub.cube_upgraded,
      &hub.spare_text,       &hub.spare_pointer,   &hub.reload_cubes,     &hub.stop_request,
      &hub.accept_realtime_task, &hub.accept_auto_task};
  ASSERT_EQ(members.size(), 22u);
  for (std::size_t n = 1; n < members.size(); ++n) EXPECT_LT(members[n - 1], members[n]) << n;
}

// The first slot records 10000 and the second 10001, so the vector shows the order of the calls.
// slot_thread starts as the id of no thread, so the last check also fails if the second slot never
// ran.
TEST(neo, slots_run_in_connection_order_on_the_firing_thread) {
  neo hub;
  std::vector<int> order;
  std::thread::id slot_thread;
  hub.uninstall_cube.connect([&](orvia::cube_item*, layout::cmd_t cmd) { order.push_back(cmd); });
  hub.uninstall_cube.connect([&](orvia::cube_item*, layout::cmd_t cmd) {
    order.push_back(cmd + 1);
    slot_thread = std::this_thread::get_id();
  });
  hub.uninstall_cube(nullptr, 10000);
  EXPECT_EQ(order, (std::vector<int>{10000, 10001}));
  EXPECT_EQ(slot_thread, std::this_thread::get_id());
}

TEST(neo, ins_gives_one_hub) {
  EXPECT_EQ(neo::ins(), neo::ins());
  int fired = 0;
  auto connection = neo::ins()->reload_cubes.connect([&] { ++fired; });
  neo::ins()->reload_cubes();
  EXPECT_EQ(fired, 1);
  // The slot refers to the local counter, and the shared hub lives on after this test; left
  // connected, it would write to a dead variable at the next reload_cubes.
  connection.disconnect();
}

TEST(neo, destroying_the_hub_disconnects_its_slots) {
  boost::signals2::connection connection;
  {
    neo hub;
    // The connection object does not keep the hub alive and can still be asked about its state
    // after the hub is gone.
    connection = hub.stop_request.connect([] {});
    EXPECT_TRUE(connection.connected());
  }
  EXPECT_FALSE(connection.connected());
}

TEST(neo, kept_data_keeps_the_last_value_and_clears_only_what_is_there) {
  neo hub;
  hub.keep_sig_data(L"cube", 1);
  hub.keep_sig_data(L"cube", 2);
  EXPECT_EQ(boost::any_cast<int>(hub.find_sig_data(L"cube")), 2);
  hub.clear_sig_data(L"never kept");
  EXPECT_EQ(boost::any_cast<int>(hub.find_sig_data(L"cube")), 2);
  hub.clear_sig_data(L"cube");
  EXPECT_TRUE(hub.find_sig_data(L"cube").empty());
  // Wrapped in std::wstring because the any keeps the exact type passed in; a bare literal could
  // not be read back as std::wstring below.
  const std::wstring key = hub.keep_anonymous_data(std::wstring(L"refused"));
  EXPECT_EQ(boost::any_cast<std::wstring>(hub.find_sig_data(key)), L"refused");
}

// Four threads keep 500 names each and clear the even ones. The names start with the thread
// number, so no thread touches another's entries and what they share is the container itself.
// Entry 0 must be gone afterwards and entry 499, being odd, must remain.
TEST(neo, hub_data_is_locked_for_concurrent_keepers) {
  neo hub;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&hub, t] {
      for (int n = 0; n < 500; ++n) {
        const std::wstring name = std::to_wstring(t) + L":" + std::to_wstring(n);
        hub.keep_sig_data(name, n);
        if (n % 2 == 0) hub.clear_sig_data(name);
        hub.find_sig_data(name);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_TRUE(hub.find_sig_data(std::to_wstring(t) + L":0").empty());
    EXPECT_EQ(boost::any_cast<int>(hub.find_sig_data(std::to_wstring(t) + L":499")), 499);
  }
}

TEST(neo, anonymous_key_is_thread_date_and_time_without_leading_zeros) {
  // std::tm counts years from 1900 and months from 0, so tm_mon 4 is May and must appear as 5 in
  // the key.
  std::tm local{};
  local.tm_year = 2013 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 7;
  local.tm_hour = 8;
  local.tm_min = 9;
  local.tm_sec = 10;
  EXPECT_EQ(orvia::anonymous_key(1234, local, 11), L"1234|2013-5-7|8:9:10:11");
  local.tm_hour = 23;
  EXPECT_EQ(orvia::anonymous_key(7, local, 999), L"7|2013-5-7|23:9:10:999");
}

}  // namespace
