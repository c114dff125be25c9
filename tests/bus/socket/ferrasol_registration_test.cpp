// The server's registration: the designed application entries, the class
// entry that COM creation finds, and the per-user switch of DllInstall.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/com/com_library.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "socket_test_support.h"

namespace {

using platform::reg_root;
using platform::registry;
using socket_test::ferrasol_library;

constexpr const wchar_t* kAppKey = L"AppID\\{E35EABF1-B946-42B8-A6C0-62267E593746}";
constexpr const wchar_t* kAppDllKey = L"AppID\\Ferrasol_impl.DLL";
constexpr const wchar_t* kClassKey = L"CLSID\\{A79ADDD7-57D6-4D03-A50E-E481AADD6C2E}";
constexpr const wchar_t* kUserClasses = L"Software\\Classes\\";

// The entries below one place of the registry (the classes root, or the
// user's classes), read from that place's own tree in the registry file
// (a read through the classes root would see the user's classes as well).
struct entries {
  reg_root root;
  std::wstring prefix;
  static platform::registry_tree file_tree() {
    return platform::registry_tree::parse(test_support::read_file(registry::file_path()));
  }
  std::optional<std::wstring> get(const std::wstring& key, const wchar_t* name) const {
    return file_tree().get_string(root, prefix + key, name);
  }
  bool has(const std::wstring& key) const { return file_tree().key_exists(root, prefix + key); }
};

const entries machine_place{reg_root::classes_root, L""};
const entries user_place{reg_root::current_user, kUserClasses};

void expect_registered(const entries& place) {
  EXPECT_EQ(place.get(kAppKey, L""), L"Ferrasol_impl");
  EXPECT_EQ(place.get(kAppDllKey, L"AppID"), L"{E35EABF1-B946-42B8-A6C0-62267E593746}");
  EXPECT_EQ(place.get(kClassKey, L"AppID"), L"{E35EABF1-B946-42B8-A6C0-62267E593746}");
  EXPECT_EQ(place.get(std::wstring(kClassKey) + L"\\InprocServer32", L""),
            platform::utf8_to_wide(socket_test::ferrasol_path()));
  EXPECT_EQ(place.get(std::wstring(kClassKey) + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
}

void expect_unregistered(const entries& place) {
  EXPECT_FALSE(place.has(kAppKey));
  EXPECT_FALSE(place.has(kAppDllKey));
  EXPECT_FALSE(place.has(kClassKey));
}

TEST(ferrasol_registration, register_and_unregister_leave_and_remove_the_designed_keys) {
  registry::set_string(reg_root::classes_root, L"AppID\\{00000000-0000-0000-0000-000000000001}", L"", L"other");
  ferrasol_library library;
  ASSERT_EQ(library.register_server(), S_OK);
  expect_registered(machine_place);
  ASSERT_EQ(library.unregister_server(), S_OK);
  expect_unregistered(machine_place);
  // The key AppID and the other applications below it stay.
  EXPECT_TRUE(registry::key_exists(reg_root::classes_root, L"AppID"));
  EXPECT_EQ(registry::get_string(reg_root::classes_root, L"AppID\\{00000000-0000-0000-0000-000000000001}", L""),
            L"other");
  EXPECT_TRUE(registry::key_exists(reg_root::classes_root, L"CLSID"));
  // Unregistering what is not there succeeds.
  EXPECT_EQ(library.unregister_server(), S_OK);
}

TEST(ferrasol_registration, the_class_entry_lets_co_create_instance_find_the_library) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_Icube_socket, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  socket_test::register_socket_class();
  Icube_socket* socket = nullptr;
  ASSERT_EQ(
      platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_Icube_socket, reinterpret_cast<void**>(&socket)),
      S_OK);
  EXPECT_EQ(socket->reserved_call(0, 0), S_OK);
  EXPECT_EQ(socket->Release(), 0u);
}

struct install_case {
  const wchar_t* command_line;
  bool per_user;
};

// Each row loads the library afresh (the switch lasts as long as the
// library stays loaded) and cleans up after itself.
TEST(ferrasol_registration, dll_install_switches_to_the_user_only_for_user_in_any_case) {
  const install_case cases[] = {
      {L"USER", true}, {L"user", true}, {L"uSeR", true},  {L"users", false},
      {L"use", false}, {L"", false},    {nullptr, false}, {L" user", false},
  };
  for (const install_case& c : cases) {
    SCOPED_TRACE(c.command_line ? platform::wide_to_utf8(c.command_line) : "(null)");
    {
      ferrasol_library library;
      ASSERT_EQ(library.install(1, c.command_line), S_OK);
      expect_registered(c.per_user ? user_place : machine_place);
      expect_unregistered(c.per_user ? machine_place : user_place);
      // Creation finds the class either way.
      void* socket = nullptr;
      ASSERT_EQ(platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_IUnknown, &socket), S_OK);
      static_cast<IUnknown*>(socket)->Release();
      ASSERT_EQ(library.install(0, c.command_line), S_OK);
      expect_unregistered(user_place);
      expect_unregistered(machine_place);
    }
    platform::co_free_unused_libraries_ex(0);  // no thread is inside it
    ASSERT_FALSE(socket_test::ferrasol_loaded());
  }
}

TEST(ferrasol_registration, a_failed_install_answers_the_failure_and_leaves_a_damaged_registry_alone) {
  ferrasol_library library;
  const std::string path = registry::file_path();
  registry::set_string(reg_root::current_user, L"Software", L"kept", L"1");
  {
    std::ofstream damage(path, std::ios::app | std::ios::binary);
    damage << "this line is no registry line\n";
  }
  const std::string before = test_support::read_file(path);
  const HRESULT result = library.install(1, L"user");
  EXPECT_TRUE(FAILED(result)) << result;
  EXPECT_EQ(test_support::read_file(path), before);
  EXPECT_EQ(library.register_server(), result);
  EXPECT_TRUE(FAILED(library.unregister_server()));
  EXPECT_EQ(test_support::read_file(path), before);
}

}  // namespace
