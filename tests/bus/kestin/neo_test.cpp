/*
 * Pins down the signal hub in three ways: the types of its signals while compiling, their order
 * inside an object, and its behaviour at run time. A changed signature stops the build, while a
 * moved member fails a test. The remaining tests store and clear data by key, and destroy a hub
 * while a connection to it is still held.
 */
#include "bus/kestin/neo.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace {

using orvia::neo;

// Compares the whole signal type, so a signal with the same signature but another combiner is
// refused too.
template <class Signal, class Signature>
constexpr bool has_signature = std::is_same_v<Signal, boost::signals2::signal<Signature>>;

TEST(neo, keeps_the_13_signals_of_the_assistant_line) {
  static_assert(has_signature<decltype(neo::login_ok), void(orvia::user_profile*)>);
  static_assert(has_signature<decltype(neo::check_cubes), void()>);
  static_assert(has_signature<decltype(neo::login_refused), void(std::wstring*)>);
  static_assert(has_signature<decltype(neo::env_restarted), void()>);
  static_assert(has_signature<decltype(neo::login_failed), void()>);
  static_assert(has_signature<decltype(neo::spare_profile), void(orvia::user_profile*)>);
  static_assert(has_signature<decltype(neo::settings_changed), void(orvia::kestin_conf*)>);
  static_assert(has_signature<decltype(neo::spare_text), void(std::wstring*)>);
  static_assert(has_signature<decltype(neo::spare_pointer), void(void*)>);
  static_assert(has_signature<decltype(neo::reload_cubes), void()>);
  static_assert(has_signature<decltype(neo::stop_request), void()>);
  static_assert(has_signature<decltype(neo::accept_realtime_task),
                              void(boost::shared_ptr<orvia::task>, orvia::task_def::task_run_t)>);
  static_assert(has_signature<decltype(neo::accept_auto_task), void(int, boost::shared_ptr<orvia::task>, int)>);

  neo hub;
  // Listed in the order the members must have in the object. As plain addresses, signals of
  // different types fit in one vector.
  const std::vector<const void*> members = {
      &hub.login_ok,   &hub.check_cubes,   &hub.login_refused, &hub.env_restarted,       &hub.login_failed,
      &hub.spare_profile, &hub.settings_changed, &hub.spare_text, &hub.spare_pointer, &hub.reload_cubes,
      &hub.stop_request, &hub.accept_realtime_task, &hub.accept_auto_task};
  ASSERT_EQ(members.size(), 13u);
  // Rising addresses mean that the declaration order is kept; 13 members give 12 comparisons.
  for (std::size_t n = 1; n < members.size(); ++n) EXPECT_LT(members[n - 1], members[n]) << n;
}

TEST(neo, kept_data_behaves_as_in_the_platform_hub) {
  neo hub;
  hub.keep_sig_data(L"k", 1);
  // Keeping under a used key replaces the value, so 2 is found.
  hub.keep_sig_data(L"k", 2);
  EXPECT_EQ(boost::any_cast<int>(hub.find_sig_data(L"k")), 2);
  hub.clear_sig_data(L"k");
  // A cleared key gives an empty any rather than an exception.
  EXPECT_TRUE(hub.find_sig_data(L"k").empty());
  EXPECT_EQ(neo::ins(), neo::ins());
}

TEST(neo, destroying_the_hub_disconnects_its_slots) {
  boost::signals2::connection connection;
  {
    // The connection is declared outside this block so that it can be asked after the hub has
    // gone.
    neo hub;
    connection = hub.settings_changed.connect([](orvia::kestin_conf*) {});
  }
  EXPECT_FALSE(connection.connected());
}

}  // namespace
