// What the cube socket's tests share: the server library and the test cube
// as the host process loads them, and a running platform environment as the
// process context shows it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>

#include "bus/brenmar/notice_queue.h"
#include "bus/brenmar/notice_store_svc.h"
#include "bus/socket/cube_socket_i.h"
#include "common/brenmar_conf.h"
#include "common/cube_conf.h"
#include "common/run_status.h"
#include "common/user_profile.h"
#include "platform/context/context.h"
#include "tests/support/child_process.h"

// The skin theme is published by the environment; the socket must refuse
// it, so its layout does not matter here.
namespace cube_ui {
struct skin_theme;
}

namespace socket_test {

inline std::string ferrasol_path() { return test_support::binary_folder() + "/libFerrasol.so"; }

// True while the process has libFerrasol.so loaded.
inline bool ferrasol_loaded() {
  void* handle = ::dlopen(ferrasol_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

// A library the test opens itself, as the host opens a module.
struct opened_library {
  explicit opened_library(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle, nullptr) << ::dlerror();
  }
  ~opened_library() {
    if (handle != nullptr) ::dlclose(handle);
  }
  opened_library(const opened_library&) = delete;
  opened_library& operator=(const opened_library&) = delete;
  template <class F>
  F entry(const char* name) const {
    return reinterpret_cast<F>(::dlsym(handle, name));
  }
  void* handle;
};

// libFerrasol.so with its five entry points.
struct ferrasol_library : opened_library {
  ferrasol_library() : opened_library(ferrasol_path()) {}
  HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) const {
    return entry<DllGetClassObject_fn>("DllGetClassObject")(clsid, iid, out);
  }
  HRESULT can_unload_now() const { return entry<DllCanUnloadNow_fn>("DllCanUnloadNow")(); }
  HRESULT register_server() const { return entry<HRESULT (*)()>("DllRegisterServer")(); }
  HRESULT unregister_server() const { return entry<HRESULT (*)()>("DllUnregisterServer")(); }
  HRESULT install(BOOL install, const wchar_t* command_line) const {
    return entry<HRESULT (*)(BOOL, const wchar_t*)>("DllInstall")(install, command_line);
  }
};

// The test cube, loaded as the host loads a cube.
struct test_cube : opened_library {
  test_cube() : opened_library(test_support::binary_folder() + "/libtest_cube.so") {}
  HRESULT open_socket(int slot = 0) const { return entry<HRESULT (*)(int)>("cube_open_socket")(slot); }
  ULONG close_socket(int slot = 0) const { return entry<ULONG (*)(int)>("cube_close_socket")(slot); }
  HRESULT read(const char16_t* key, BYTE* buffer, int* length, int slot = 0) const {
    return entry<HRESULT (*)(int, const char16_t*, BYTE*, int*)>("cube_read")(slot, key, buffer, length);
  }
  HRESULT post(const char16_t* from, int level, const char16_t* title, const char16_t* content, int slot = 0) const {
    return entry<HRESULT (*)(int, const char16_t*, int, const char16_t*, const char16_t*)>("cube_post")(
        slot, from, level, title, content);
  }
  HRESULT reserved(int first, int second, int slot = 0) const {
    return entry<HRESULT (*)(int, int, int)>("cube_reserved")(slot, first, second);
  }
};

// The six keys of a started platform environment, published in the
// process context as the environment publishes them; erased again, with the
// notice queue, at the end.
struct started_environment {
  started_environment() {
    profile.id = 1001;
    profile.username = L"\u73a9\u5bb6";  // 玩家
    profile.password = L"secret-cipher-text";
    profile.email = L"a@b.c";
    status.on_line = true;
    status.release_status = 2;
    status.cube_status = 1;
    main_conf.appdata_home = L"/data/velmora";
    main_conf.sound_name = L"ding";
    auto cube = boost::make_shared<orvia::cube_conf>();
    cube->key = L"k";
    cube->version = L"1.0";
    my_cubes.cubes[L"k"] = cube;
    store = std::make_unique<orvia::notice_store_svc>(folder.path() + "/notice_msg.db", nullptr);
    orvia::context::set(L"user_profile", boost::any(&profile));
    orvia::context::set(L"main_conf", boost::any(&main_conf));
    orvia::context::set(L"skin_theme", boost::any(reinterpret_cast<cube_ui::skin_theme*>(&theme_stand_in)));
    orvia::context::set(L"my_cubes_conf", boost::any(&my_cubes));
    orvia::context::set(L"run_status", boost::any(&status));
    orvia::context::set(L"notice_store_svc", boost::any(store.get()));
  }
  ~started_environment() {
    orvia::notice_queue::clear_ins();
    for (const wchar_t* key :
         {L"user_profile", L"main_conf", L"skin_theme", L"my_cubes_conf", L"run_status", L"notice_store_svc"}) {
      orvia::context::erase(key);
    }
  }
  started_environment(const started_environment&) = delete;
  started_environment& operator=(const started_environment&) = delete;

  test_support::temp_folder folder;
  orvia::user_profile profile;
  orvia::brenmar_conf main_conf;
  orvia::cube_list_conf my_cubes;
  orvia::run_status status;
  int theme_stand_in = 0;
  std::unique_ptr<orvia::notice_store_svc> store;
};

// Registers the socket's class for the user, as an installer does.
inline void register_socket_class() {
  ferrasol_library library;
  ASSERT_EQ(library.register_server(), S_OK);
}

}  // namespace socket_test
