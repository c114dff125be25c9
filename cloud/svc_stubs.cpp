#include "cloud/svc_stubs.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "cloud/remote_call.h"
#include "common/check.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace nimbra {
namespace {

// The value of the environment variable `name` in `value`; its length, 0
// when it is missing or empty (errno then says why, as the system's
// environment read would). Any length is taken: the value is not copied into
// a fixed buffer.
std::size_t read_environment(const char* name, std::wstring& value) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    errno = ENOENT;
    return 0;
  }
  value = platform::utf8_to_wide(text);
  return value.size();
}

template <class Result>
int canned_reply(const wchar_t* file, Result& out, std::string& err, const char* function) {
  std::wstring space;
  check_throw(errno_after(read_environment("VELMORA_SPACE", space)), 0u, brenmar_err(),
              "read_environment(\"VELMORA_SPACE\", space)", function, __LINE__);
  std::ifstream in(platform::native_path(space + file));
  return svc_utls::remote_call(in, out, err, nullptr) ? 1 : 0;
}

}  // namespace

int cube_svc_stub::list_cubes(cube_type, cube_item::sptr_vector_t& out, std::string& err) {
  return canned_reply(L"\\cube_brenmar\\test\\common\\cube_test.json", out, err, PLATFORM_PRETTY_FUNCTION);
}

int cube_svc_stub::set_cube(cube_item&, std::string, std::string&) { return 1; }

int user_svc_stub::login(std::wstring, std::wstring, user_profile::sptr& out, std::string& err) {
  return canned_reply(L"\\cube_brenmar\\test\\common\\user_test.json", out, err, PLATFORM_PRETTY_FUNCTION);
}

int user_svc_stub::chgpwd(std::wstring, std::wstring, std::wstring, std::string&) { return 1; }

int user_svc_stub::add_user(std::wstring, std::wstring, std::wstring, std::wstring, std::wstring, std::string&) {
  return 1;
}

int sync_svc_stub::set_userconf(int, std::string, std::istream&, std::string&) { return 1; }

int sync_svc_stub::get_userconf(int, std::string, std::string& out, std::string&) {
  out = "ok, thanks for your using!!";
  return 1;
}

}  // namespace nimbra
}  // namespace orvia
