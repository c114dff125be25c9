// The memory-control task with a real COM server (libFerrasol.so) created
// through the COM layer.
#include <gtest/gtest.h>

#include "core/housekeeping/brenmar_memctrl_task.h"
#include "platform/com/com_library.h"
#include "tests/bus/socket/socket_test_support.h"

namespace {

TEST(brenmar_memctrl_task, keeps_a_com_server_in_use_and_unloads_it_once_unused) {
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
  EXPECT_TRUE(socket_test::ferrasol_loaded());  // until the task runs again
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_FALSE(socket_test::ferrasol_loaded());

  // Nothing left to unload or trim: still true.
  EXPECT_TRUE(task.execute(nullptr));
  EXPECT_TRUE(task.stop_execute(true));
  EXPECT_FALSE(task.need_report());
}

}  // namespace
