// The COM cube agent against the real test cubes: the choice of library,
// the lifecycle of one cube, the failures of creating it, and its library
// freed with it.
#include <dlfcn.h>

#include <boost/exception/get_error_info.hpp>
#include <cstring>

#include "core/host/com_cube_agent.h"
#include "tests/core/host/host_test_env.h"

namespace host_test {
namespace {

using orvia::com_cube_agent;
using strings = std::vector<std::string>;

// item and entry are members because the agents are given their addresses; they must outlive every
// agent a test creates.
struct com_agent_test : host_test {
  orvia::cube_item item;
  orvia::cube_conf entry;

  void SetUp() override {
    host_test::SetUp();
    item.key = L"k";
    item.version = L"1.0";
  }
  // If instance throws, the unique_ptr destroys the half-built agent during unwinding, so callers
  // that expect an exception have nothing to free.
  std::unique_ptr<com_cube_agent> instanced_agent() {
    auto agent = std::make_unique<com_cube_agent>(&item, &entry, orvia::cube_ctrl{1, 2, 3, 4});
    std::wstring folder = conf.runtime_path();
    agent->instance(folder);
    return agent;
  }
  // The recorded load call repeats this text unchanged, which is how the tests see that the folder
  // reaches the cube.
  std::wstring cube_folder() { return L"/modules/k-1.0"; }
};

struct dll_choice_case {
  bool versioned_file;
  bool plain_file;
  std::string loaded;  // the file whose load ran; "" when instance throws
};

// The file name is built from key and version, so key k with version 1.0 gives k_1.0 first and
// plain k as the fallback.
TEST_F(com_agent_test, dll_choice_prefers_the_versioned_file_then_the_plain_one) {
  const dll_choice_case cases[] = {
      {true, true, "k_1.0.so"},
      {false, true, "k.so"},
      {false, false, ""},
  };
  for (const dll_choice_case& c : cases) {
    SCOPED_TRACE(c.loaded);
    // Both files go before each case, as a library left by the previous one would change the
    // choice.
    std::filesystem::remove(runtime_folder() + "/k_1.0.so");
    std::filesystem::remove(runtime_folder() + "/k.so");
    // Cubes are placed under their .dll names, while the file on disk ends in .so, as the removals
    // above and the expected calls show.
    if (c.versioned_file) place_cube("recording", L"k_1.0.dll");
    if (c.plain_file) place_cube("recording", L"k.dll");
    if (c.loaded.empty()) {
      try {
        instanced_agent();
        FAIL() << "instance did not throw";
      } catch (const orvia::logic_err& e) {
        // The message names the plain file, the last candidate, and keeps the .dll ending even
        // though the file looked for on disk is a .so.
        const std::wstring expected =
            L"\u6CA1\u6709\u627E\u5230\u7EC4\u4EF6\u7684DLL [ " + conf.runtime_path() + L"k.dll]";
        EXPECT_EQ(expected, e.msg());
      }
      continue;
    }
    auto agent = instanced_agent();
    std::wstring folder = cube_folder();
    agent->load(folder);
    // The agent has to go before the calls are compared, because its destruction produces the
    // release entry.
    agent.reset();
    // With true, take_calls puts the library's file name before each call, which reveals the file
    // that was chosen.
    EXPECT_EQ((strings{c.loaded + " load 1,2,3,4 /modules/k-1.0", c.loaded + " release"}), take_calls(true));
  }
}

// One agent goes through the whole table, so the order of the steps matters: each row relies on
// the state left by the rows before it.
TEST_F(com_agent_test, lifecycle_reaches_the_cube_as_designed) {
  place_cube("recording", L"k_1.0.dll");
  auto agent = instanced_agent();
  std::wstring folder = cube_folder();
  platform::RECT area{1, 2, 30, 40};
  platform::HWND window = 77;

  // Each step: what the agent answers and which calls reach the cube.
  struct step {
    const char* name;
    std::function<bool()> run;
    bool result;
    strings calls;
  };
  // The agent refuses some steps by itself: dock before load and undock before dock return false
  // and nothing reaches the cube. config(99) arrives as "config 0", so the argument is not passed
  // on. Unloading while docked sends undock first and then unload; a second unload finds nothing
  // loaded and returns false.
  const step steps[] = {
      {"dock before load", [&] { return agent->dock(5, area); }, false, {}},
      {"undock before dock", [&] { return agent->undock(); }, false, {}},
      {"load", [&] { return agent->load(folder); }, true, {"load 1,2,3,4 /modules/k-1.0"}},
      {"active", [&] { return agent->active(&window, orvia::ctrl_args::show_normal); }, true, {"active 2"}},
      {"config", [&] { return agent->config(99); }, true, {"config 0"}},
      {"dock", [&] { return agent->dock(5, area); }, true, {"dock 5 1,2,30,40"}},
      {"show_dock", [&] { return agent->show_dock(nullptr); }, true, {"show_dock null"}},
      {"close_active", [&] { return agent->close_active(); }, true, {"close_active"}},
      {"unload while docked", [&] { return agent->unload(); }, true, {"undock", "unload"}},
      {"unload again", [&] { return agent->unload(); }, false, {}},
      {"active after unload", [&] { return agent->active(nullptr, orvia::ctrl_args::show_normal); }, false, {}},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.result, s.run());
    // take_calls also empties the record, so a step is compared with its own calls alone.
    EXPECT_EQ(s.calls, take_calls());
    // The caller's variable keeps its 77 although its address was passed in; the window that
    // results from activation is kept in the agent and read through get_active_win.
    if (std::strcmp(s.name, "active") == 0) {
      EXPECT_EQ(77u, window) << "the caller's window is not written";
      EXPECT_EQ(0x1234u, agent->get_active_win());
    }
    // Closing must also forget the stored window, or get_active_win would go on handing out a
    // handle that is no longer in use.
    if (std::strcmp(s.name, "close_active") == 0) {
      EXPECT_EQ(0u, agent->get_active_win());
    }
  }
  // unload has not released the object; that happens when the agent is destroyed.
  agent.reset();
  EXPECT_EQ((strings{"release"}), take_calls());
}

TEST_F(com_agent_test, a_failed_cube_load_still_marks_the_agent_loaded) {
  place_cube("load_fails", L"k_1.0.dll");
  auto agent = instanced_agent();
  std::wstring folder = cube_folder();
  // The false answer reports the cube's failure, yet loaded becomes true. That flag is what lets
  // the following unload reach the cube, so a cube that failed halfway still gets its unload call.
  EXPECT_FALSE(agent->load(folder));
  EXPECT_TRUE(agent->status()->loaded);
  EXPECT_FALSE(agent->status()->docked);
  EXPECT_TRUE(agent->unload());
  EXPECT_EQ((strings{"load 1,2,3,4 /modules/k-1.0", "unload"}), take_calls());
  EXPECT_FALSE(agent->status()->loaded);
}

TEST_F(com_agent_test, a_failing_cube_method_makes_the_operation_false) {
  place_cube("recording", L"k_1.0.dll");
  auto agent = instanced_agent();
  std::wstring folder = cube_folder();
  agent->load(folder);
  ::setenv("VELMORA_TEST_CUBE_FAIL", "dock,run_conf", 1);
  platform::RECT area;
  // The failure variable was set after the successful load, so the cube must consult it when a
  // method is called. A failed dock must leave docked false, or a later unload would send an
  // undock with nothing to undo.
  EXPECT_FALSE(agent->dock(0, area));
  EXPECT_FALSE(agent->status()->docked);
  orvia::ctrl_args::active_t kind{};
  orvia::ctrl_args::show_cmd_t show{};
  orvia::ctrl_args::msg_pass_t pass{};
  EXPECT_FALSE(agent->run_conf(&kind, &show, &pass));
}

// instance is not called here, so the agent holds no cube object. Operations must answer false
// instead of using a null pointer.
TEST_F(com_agent_test, operations_without_a_cube_instance_answer_false) {
  com_cube_agent agent(&item, &entry, orvia::cube_ctrl{1, 2, 3, 4});
  std::wstring folder = cube_folder();
  platform::RECT area;
  // Starts with a kind other than the zero value, so that the zeroing by run_conf can be seen even
  // though the call fails.
  orvia::ctrl_args::active_t kind = orvia::ctrl_args::active_on_load;
  orvia::ctrl_args::show_cmd_t show{};
  orvia::ctrl_args::msg_pass_t pass{};
  EXPECT_FALSE(agent.load(folder));
  // Unlike a load that the cube itself fails, a load without any cube object leaves loaded false.
  EXPECT_FALSE(agent.status()->loaded);
  EXPECT_FALSE(agent.unload());
  EXPECT_FALSE(agent.active(nullptr, orvia::ctrl_args::show_normal));
  EXPECT_FALSE(agent.run_conf(&kind, &show, &pass));
  EXPECT_EQ(orvia::ctrl_args::active_t{}, kind) << "outputs are zeroed first";
  EXPECT_FALSE(agent.dock(1, area));
  EXPECT_FALSE(agent.config(0));
  EXPECT_FALSE(agent.undock());
  EXPECT_FALSE(agent.show_dock(nullptr));
  EXPECT_FALSE(agent.close_active());
  EXPECT_EQ(0u, agent.get_active_win());
  // The ids do not depend on a cube object: {1, 2, 3, 4} given to the constructor makes close_id
  // 4, and set_ctrl replaces the set.
  EXPECT_EQ(4, agent.ctrl().close_id);
  orvia::cube_ctrl other{5, 6, 7, 8};
  agent.set_ctrl(other);
  EXPECT_EQ(5, agent.ctrl().active_id);
}

struct cube_err_case {
  const char* built;  // "" for a file that is no library
  const char* express;
  int line;
};

// The rows follow the order of creation: load the library, find its entry point, get the class
// object, create the cube. Each row gets one step further than the row before, and the details
// must name the step that stopped it.
TEST_F(com_agent_test, cube_err_details_name_the_failed_step) {
  const cube_err_case cases[] = {
      {"", "LoadLibrary(path.c_str())", 60},
      {"no_class_object", "(pfun_clsobj)GetProcAddress(_impl->_dll_hand, \"DllGetClassObject\")", 61},
      {"refuses_class", "(get_clsobj_fun)(CLSID_com_cube, IID_IClassFactory, (void**)&pcf)", 62},
      {"create_fails", "pcf->CreateInstance(NULL, IID_Icom_cube, (void**)&(_impl->_pcube))", 63},
  };
  for (const cube_err_case& c : cases) {
    SCOPED_TRACE(c.line);
    // A text file under the library's name makes the first step fail: the file is found, but it
    // cannot be loaded.
    if (*c.built == '\0') {
      std::filesystem::remove(runtime_folder() + "/k_1.0.so");
      std::ofstream(runtime_folder() + "/k_1.0.so") << "not a library";
    } else {
      place_cube(c.built, L"k_1.0.dll");
    }
    try {
      instanced_agent();
      FAIL() << "instance did not throw";
    } catch (const orvia::cube_err& e) {
      // The message is empty; what went wrong is carried by the Boost error details attached to
      // the exception.
      EXPECT_STREQ(L"", e.msg());
      // get_error_info returns null for a missing detail, so this one is asserted before it is
      // dereferenced.
      ASSERT_NE(nullptr, boost::get_error_info<orvia::tag_express>(e));
      EXPECT_STREQ(c.express, *boost::get_error_info<orvia::tag_express>(e));
      EXPECT_EQ("orvia::com_cube_agent::instance_from", *boost::get_error_info<orvia::tag_function>(e));
      EXPECT_EQ(c.line, *boost::get_error_info<orvia::tag_line>(e));
      EXPECT_NE(nullptr, boost::get_error_info<orvia::tag_errno>(e));
    }
  }
}

TEST_F(com_agent_test, a_library_is_freed_with_the_agent_after_a_failed_instance) {
  const std::string file = place_cube("refuses_class", L"k_1.0.dll");
  {
    // The inner block ends the agent's life before the second probe below.
    com_cube_agent agent(&item, &entry, orvia::cube_ctrl{});
    std::wstring folder = conf.runtime_path();
    EXPECT_THROW(agent.instance(folder), orvia::cube_err);
    // RTLD_NOLOAD loads nothing: it gives a handle if the library is already in the process and
    // null otherwise. A handle obtained this way counts as a reference, so it must be closed, or
    // the library would stay loaded and spoil the probe after the block.
    void* still = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, still) << "the library stays loaded while the agent lives";
    ::dlclose(still);
  }
  EXPECT_EQ(nullptr, ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

TEST_F(com_agent_test, the_object_is_released_before_its_library_goes) {
  const std::string file = place_cube("recording", L"k_1.0.dll");
  // The release runs code inside the library. Freeing the library first would leave that call
  // jumping into unmapped memory, so the recorded release followed by a null probe shows the right
  // order.
  instanced_agent().reset();
  EXPECT_EQ((strings{"release"}), take_calls());
  EXPECT_EQ(nullptr, ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

// IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so the interface's own methods begin at 7.
// Libraries built separately call by slot number, so moving or inserting a method would make them
// call the wrong one.
TEST(cube_contract, icom_cube_methods_sit_in_slots_7_to_15) {
  EXPECT_EQ(0u, slot_of(&Icom_cube::QueryInterface));
  EXPECT_EQ(3u, slot_of(&Icom_cube::GetTypeInfoCount));
  EXPECT_EQ(7u, slot_of(&Icom_cube::load));
  EXPECT_EQ(8u, slot_of(&Icom_cube::unload));
  EXPECT_EQ(9u, slot_of(&Icom_cube::active));
  EXPECT_EQ(10u, slot_of(&Icom_cube::dock));
  EXPECT_EQ(11u, slot_of(&Icom_cube::undock));
  EXPECT_EQ(12u, slot_of(&Icom_cube::config));
  EXPECT_EQ(13u, slot_of(&Icom_cube::show_dock));
  EXPECT_EQ(14u, slot_of(&Icom_cube::close_active));
  EXPECT_EQ(15u, slot_of(&Icom_cube::run_conf));
}

// The designed order; the destructor takes two slots in this ABI, so the
// operations after it sit one further on.
TEST(cube_contract, cube_operations_keep_the_designed_order) {
  EXPECT_EQ(0u, slot_of(&orvia::cube::load));
  EXPECT_EQ(1u, slot_of(&orvia::cube::unload));
  EXPECT_EQ(2u, slot_of(&orvia::cube::on_unload));
  EXPECT_EQ(3u, slot_of(&orvia::cube::active));
  EXPECT_EQ(4u, slot_of(&orvia::cube::run_conf));
  EXPECT_EQ(5u, slot_of(&orvia::cube::dock));
  EXPECT_EQ(6u, slot_of(&orvia::cube::config));
  EXPECT_EQ(7u, slot_of(&orvia::cube::undock));
  EXPECT_EQ(8u, slot_of(&orvia::cube::ctrl));
  EXPECT_EQ(9u, slot_of(&orvia::cube::set_ctrl));
  // The complete-object and the deleting destructor occupy slots 10 and 11, hence the step from 9
  // to 12.
  EXPECT_EQ(12u, slot_of(&orvia::cube::status));
  EXPECT_EQ(13u, slot_of(&orvia::cube::show_dock));
  EXPECT_EQ(14u, slot_of(&orvia::cube::close_active));
  EXPECT_EQ(15u, slot_of(&orvia::cube::get_active_win));
}

TEST(cube_contract, guids_are_the_designed_ones) {
  EXPECT_EQ(L"{BBFF107E-3BB4-4B1F-86E9-887EB9D34C50}", platform::guid_to_string(CLSID_com_cube));
  EXPECT_EQ(L"{118F6B26-5CF8-446C-8C01-9C534F3E91B8}", platform::guid_to_string(IID_Icom_cube));
  // Four ids of four bytes each without padding; a change of size would break agreement with
  // separately built cubes.
  EXPECT_EQ(16u, sizeof(orvia::cube_ctrl));
  EXPECT_EQ(4u, sizeof(orvia::ctrl_args::active_t));
}

}  // namespace
}  // namespace host_test
