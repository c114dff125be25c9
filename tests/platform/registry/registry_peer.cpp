// A second process writing the registry: registry_peer NAME COUNT sets the
// values NAME_0 ... NAME_<COUNT-1> of HKEY_CURRENT_USER\Software\peers.
#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::wstring name = platform::utf8_to_wide(argv[1]);
  const int count = std::atoi(argv[2]);
  for (int n = 0; n < count; ++n) {
    platform::registry::set_string(platform::reg_root::current_user, L"Software\\peers",
                                   name + L"_" + std::to_wstring(n), std::to_wstring(n));
  }
  return 0;
}
