// The settings of the system: values such as the cloud service's base
// addresses that the design fixes at build time. Each has a compiled-in
// default, kept in settings.cpp and nowhere else, and the environment variable
// VELMORA_SETTING_<NAME> (the name in capitals) overrides it, which is how
// tests point the system at 127.0.0.1.
// Thread-safe: the defaults are constant and the environment is read afresh.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class unknown_setting : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The value of the setting `name` (UTF-8). Throws unknown_setting for a name
// that has no compiled-in default.
std::string setting(std::string_view name);

// The environment variable that overrides `name`: "VELMORA_SETTING_" + NAME.
std::string setting_variable(std::string_view name);

}  // namespace platform
