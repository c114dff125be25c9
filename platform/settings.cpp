#include "platform/settings.h"

#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

struct setting_default {
  std::string_view name;
  std::string_view value;
};

// The one table of compiled-in defaults.
constexpr setting_default kDefaults[] = {
    // The passphrase whose MD5 keys the password cipher; every component
    // must use the same one, or stored passwords stop reading back.
    {"encypt_passphrase", "qimbertolvasendr"},
};

}  // namespace

std::string setting_variable(std::string_view name) {
  std::string variable = "VELMORA_SETTING_";
  for (char c : name) variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return variable;
}

std::string setting(std::string_view name) {
  for (const auto& entry : kDefaults) {
    if (entry.name != name) continue;
    if (const char* value = std::getenv(setting_variable(name).c_str())) return value;
    return std::string(entry.value);
  }
  throw unknown_setting("unknown setting: " + std::string(name));
}

}  // namespace platform
