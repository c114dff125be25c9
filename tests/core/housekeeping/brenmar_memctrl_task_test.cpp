// The memory-control task with a real COM server (libFerrasol.so) created
// through the COM layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/housekeeping/brenmar_memctrl_task.h"
#include "platform/com/com_library.h"
#include "tests/core/housekeeping/lingering_delete.h"
#include "tests/bus/socket/socket_test_support.h"

namespace {

TEST(brenmar_memctrl_task, keeps_a_com_server_in_use_and_for_the_unload_delay_after) {
  socket_test::register_socket_class();
  ASSERT_FALSE(socket_test::ferrasol_loaded());
  IUnknown* socket = nullptr;
  ASSERT_EQ(platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_IUnknown, reinterpret_cast<void**>(&socket)),
            S_OK);
  ASSERT_TRUE(socket_test::ferrasol_loaded());

  orvia::brenmar_memctrl_task task;
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_TRUE(socket_test::ferrasol_loaded());  // its object is alive

  EXPECT_EQ(socket->Release(), 0u);
  EXPECT_TRUE(task.execute(nullptr));  // unused from now on
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_TRUE(socket_test::ferrasol_loaded()) << "within the ten minutes after it first said it was unused";
  // A creation starts the delay again: unused from the next call on, and
  // unloaded once more than the delay has passed since.
  ASSERT_EQ(platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_IUnknown, reinterpret_cast<void**>(&socket)),
            S_OK);
  EXPECT_EQ(socket->Release(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform::co_free_unused_libraries_ex(10);
  EXPECT_TRUE(socket_test::ferrasol_loaded());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform::co_free_unused_libraries_ex(10);
  EXPECT_FALSE(socket_test::ferrasol_loaded());

  // Nothing left to unload or trim: still true.
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_TRUE(task.stop_execute(true));
  EXPECT_FALSE(task.need_report());
}

// A cube releases its last socket while the task runs: the Release frees
// the object from inside the library, which from then on says it can be
// unloaded, and returns through the library's code. Here that free lingers
// (as a thread preempted there would), so a task that unloads a library at
// the first yes unmaps the code the thread returns into.
TEST(brenmar_memctrl_task, a_release_returning_through_the_library_while_the_task_runs_is_never_unmapped) {
  socket_test::register_socket_class();
  std::atomic<bool> done{false};
  std::thread memctrl([&done] {
    orvia::brenmar_memctrl_task task;
    while (!done.load()) task.execute(nullptr);
  });
  for (int n = 0; n < 100; ++n) {
    IUnknown* socket = nullptr;
    ASSERT_EQ(platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_IUnknown, reinterpret_cast<void**>(&socket)),
              S_OK);
    memctrl_test::lingering_deletes linger(std::chrono::milliseconds(2));
    socket->Release();
  }
  done = true;
  memctrl.join();
  EXPECT_TRUE(socket_test::ferrasol_loaded()) << "within its unload delay";
}

}  // namespace
